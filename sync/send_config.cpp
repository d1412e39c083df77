/*
 * Picks how long a request may wait for its answer from the op it carries: a flat time for sends
 * and forwards, another when a file or an upload id is attached, and a sum that grows with the
 * items for an album.
 */
#include "sync/send_config.hpp"

#include <limits>

namespace wemb_sync::send {

Duration OutboxConfig::timeout(const Op &op) const {
    if (op.has_send()) {
        const auto &s = op.send();
        if (s.has_photo_upload_id() || s.has_media_upload_id() || s.has_file())
            return attachment_timeout;
        return send_timeout;
    }
    if (op.has_send_album()) {
        // Saturating, so that a huge album cannot wrap around to a short wait.
        const auto n = static_cast<std::uint64_t>(op.send_album().items_size());
        const auto item = static_cast<std::uint64_t>(album_item_timeout.count());
        const auto base = static_cast<std::uint64_t>(album_timeout.count());
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max());
        // With the default 60 s base and 30 s per item, three items give 150 s.
        if (item != 0 && n > (max - base) / item)
            return Duration::max();
        return Duration(static_cast<Duration::rep>(base + n * item));
    }
    return send_timeout;
}

} // namespace wemb_sync::send
