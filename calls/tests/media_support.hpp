// What the tests of the media back-ends share: taking the next event of a back-end within a bounded wait.
#pragma once

#include <optional>
#include <string>

#include "calls/media.hpp"
#include "runtime/tests/support.hpp"

namespace wemb::calls::testing {

inline std::optional<media::MediaEvent>
next_event(media::Events &events, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<media::MediaEvent> got;
    wemb_runtime::testing::wait_until(
        [&] {
            auto r = events.try_recv();
            if (r)
                got = std::move(*r);
            return got.has_value();
        },
        limit);
    return got;
}

// The variant's name, for messages.
inline std::string kind_of(const media::MediaEvent &e) {
    static constexpr const char *names[] = {
        "Connected", "Lost",      "PeerJoined", "PeerLeft",       "PeerAttributes", "PeerTracks", "Speaking",
        "Video",     "VideoGone", "Sources",    "Sharing",        "NoCamera",       "Level",      "Screen",
        "Hearing",   "Quality",   "Shortcut",   "ShortcutsTaken", "Devices",        "Unheard"};
    return names[e.index()];
}

} // namespace wemb::calls::testing
