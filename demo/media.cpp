#include "demo/media.hpp"

#include <algorithm>
#include <limits>

namespace wemb_demo {

std::uint32_t MediaUpload::size() const {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(content().size(), std::numeric_limits<std::uint32_t>::max()));
}

wemb_proto::v1::AttachmentMetadata MediaUpload::metadata() const {
    wemb_proto::v1::AttachmentMetadata m;
    m.set_mime(mime);
    for (auto level : waveform)
        m.add_waveform(level);
    if (duration)
        m.set_duration(*duration);
    if (width)
        m.set_width(*width);
    if (height)
        m.set_height(*height);
    m.set_size(size());
    return m;
}

} // namespace wemb_demo
