#pragma once

// Entries queued by older clients: their manifests turned into requests, and their attachment bytes.

#include "store/outbox.hpp"
#include "sync/send_config.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wemb_sync::legacy {

using Converted = std::pair<send::Op, std::vector<wemb_store::outbox::Upload>>;

// The request an imported entry stands for, with its uploads, or the user text of why it cannot be sent.
// Writes nothing.
std::expected<Converted, std::string> read(const wemb_store::outbox::Queued &row,
                                           const std::filesystem::path &folder);

// An attachment's bytes, Base64 decoded when its description says so. Blocking.
std::expected<std::string, send::UploadError> read_upload(const std::filesystem::path &path,
                                                          const std::optional<std::string> &meta);

} // namespace wemb_sync::legacy
