// The media library: what needs FFmpeg and Qt Multimedia is a library of its own beside the program,
// opened at the first use of one of its entries, so that a start maps none of their libraries (FFmpeg
// alone brings over a hundred). Its entries are plain functions found by name; what they hand out are
// objects behind the interfaces of the modules that use them.
#pragma once

#include "transfer/video.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

// Marks a function of the media library that the program finds by name.
#define WEMB_MEDIA_ENTRY __attribute__((visibility("default")))

namespace wemb::media_engine {

// The address of the entry `name`; the library is loaded by the first call (on any thread) and kept.
// The text says why it is missing.
std::expected<void *, std::string> find(const char *name);

template <class Function> std::expected<Function *, std::string> entry(const char *name) {
    auto found = find(name);
    if (!found)
        return std::unexpected(std::move(found.error()));
    return reinterpret_cast<Function *>(*found);
}

using OpenVideo = std::expected<std::unique_ptr<video::decode::Source>, std::string>(video::Input input,
                                                                                     bool sound,
                                                                                     std::uint32_t most);
inline constexpr const char *kOpenVideo = "wemb_video_open";

} // namespace wemb::media_engine
