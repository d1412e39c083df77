// Listing and trimming of the media cache: what to delete for the user's keep-days and size limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "store/media_cache.hpp"

namespace wemb::cache {

// A part file older than this belongs to a download that never ended.
inline constexpr std::chrono::seconds abandoned_part_age{3'600};

// Every file of the kind folders under the root, in kind order, then in the listing's order.
// Directories and symbolic links are left out; sizes and times come from the listing alone.
std::vector<Entry> list_entries(const std::filesystem::path &root);

// Indexes of the entries a trim deletes, in the order it deletes them.
std::vector<std::size_t> plan_trim(std::span<const Entry> entries, std::chrono::system_clock::time_point now,
                                   std::uint64_t size_limit, std::uint32_t keep_days);

} // namespace wemb::cache
