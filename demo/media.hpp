#pragma once

#include "proto/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_demo {

// One media object of the demo world: the whole file and what a message shows of it.
struct MediaUpload {
    // Its bytes; empty for a file built into the program, which `builtin` shows in place and which is
    // read only when served.
    std::string bytes;
    std::string mime;
    std::optional<std::string> name;
    std::string kind; // "photo", "video", "video_circle", ...
    std::vector<std::uint32_t> waveform;
    std::optional<double> duration;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::string_view builtin{};

    std::string_view content() const { return bytes.empty() ? builtin : std::string_view(bytes); }
    // The content's size as a message records it, capped at what its field holds.
    std::uint32_t size() const;
    wemb_proto::v1::AttachmentMetadata metadata() const;
};

} // namespace wemb_demo
