#include "demo/media.hpp"

#include <algorithm>
#include <limits>

namespace wemb_demo {

std::uint32_t recorded_size(const MediaObject &media) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(media.content().size(), std::numeric_limits<std::uint32_t>::max()));
}

wemb_proto::v1::AttachmentMetadata attachment_metadata(const MediaObject &media) {
    wemb_proto::v1::AttachmentMetadata m;
    m.set_mime(media.mime);
    for (auto level : media.waveform)
        m.add_waveform(level);
    if (media.duration)
        m.set_duration(*media.duration);
    if (media.width)
        m.set_width(*media.width);
    if (media.height)
        m.set_height(*media.height);
    m.set_size(recorded_size(media));
    return m;
}

} // namespace wemb_demo
