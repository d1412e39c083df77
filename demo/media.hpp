#pragma once

#include "net/demo.hpp"
#include "proto/records.hpp"

#include <cstdint>

namespace wemb_demo {

using wemb_net::demo::MediaObject;

// The content's size as a message records it, capped at what its field holds.
std::uint32_t recorded_size(const MediaObject &media);
wemb_proto::v1::AttachmentMetadata attachment_metadata(const MediaObject &media);

} // namespace wemb_demo
