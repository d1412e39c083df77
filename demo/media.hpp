#pragma once

#include "proto/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wemb_demo {

// One media object of the demo world: the whole file and what a message shows of it.
struct MediaUpload {
    std::string bytes;
    std::string mime;
    std::optional<std::string> name;
    std::string kind; // "photo", "video", "video_circle", ...
    std::vector<std::uint32_t> waveform;
    std::optional<double> duration;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;

    wemb_proto::v1::AttachmentMetadata metadata() const;
};

} // namespace wemb_demo
