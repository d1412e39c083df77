// Reading the newest frames of the call videos into pictures.
#include "shell/calls/state.hpp"

#include <algorithm>

namespace wemb::shell::voice {

void take_video(std::vector<wemb::calls::video::Feed> &feeds, const wemb::calls::media::event::Video &v) {
    auto it = std::find_if(feeds.begin(), feeds.end(),
                           [&](const wemb::calls::video::Feed &f) { return f.track == v.track; });
    if (it != feeds.end()) {
        it->reopen(v.mapping, v.size);
        return;
    }
    wemb::calls::video::Feed feed;
    feed.reader = wemb::calls::video::Reader::open(v.mapping, v.size);
    feed.identity = v.identity;
    feed.track = v.track;
    feed.screen = v.screen;
    feeds.push_back(std::move(feed));
}

bool poll_feeds(std::vector<wemb::calls::video::Feed> &feeds) {
    bool changed = false;
    for (auto &feed : feeds)
        // A feed without a block never gets a picture; a frame being written or rewritten while it was
        // copied, or a header that does not fit, is left for a later poll.
        changed = feed.take() || changed;
    return changed;
}

std::size_t pictured(const std::vector<wemb::calls::video::Feed> &feeds) {
    return std::size_t(std::count_if(feeds.begin(), feeds.end(),
                                     [](const wemb::calls::video::Feed &f) { return !f.image.isNull(); }));
}

QImage picture(const std::vector<wemb::calls::video::Feed> &feeds, const QString &track) {
    if (track.isEmpty())
        return {};
    const std::string name = track.toStdString();
    for (const auto &f : feeds)
        if (f.track == name)
            return f.image;
    return {};
}

} // namespace wemb::shell::voice
