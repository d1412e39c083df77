#include "net/status.hpp"

#include <algorithm>

namespace wemb_net::client {

std::string_view to_string(State state) {
    switch (state) {
    case State::Connecting:
        return "connecting";
    case State::Connected:
        return "connected";
    case State::Offline:
        return "offline";
    case State::Stopped:
        return "stopped";
    }
    return "stopped";
}

bool Session::supports(std::string_view feature) const {
    return std::any_of(features.begin(), features.end(), [&](const std::string &f) { return f == feature; });
}

Session Session::from(const wemb_proto::v1::Ready &ready) {
    Session s;
    s.user_id = ready.user_id();
    s.features.assign(ready.features().begin(), ready.features().end());
    s.presence_visible = ready.presence_visible();
    s.name_hidden = ready.name_hidden();
    s.group_privacy = ready.group_privacy();
    s.message_privacy = ready.message_privacy();
    s.media_hosts.assign(ready.media_hosts().begin(), ready.media_hosts().end());
    return s;
}

} // namespace wemb_net::client
