/*
 * Turns a ready frame into the session record the client keeps, and names connection states as
 * text. Session::from copies the scalar fields as they are and passes both string lists through
 * kept, which bounds their count and entry length. Session::supports searches the bounded list, so
 * a feature dropped there reads as unsupported.
 */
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

namespace {

std::vector<std::string> kept(const google::protobuf::RepeatedPtrField<std::string> &listed, std::size_t most,
                              std::size_t longest) {
    std::vector<std::string> out;
    for (const std::string &entry : listed) {
        if (out.size() == most)
            break;
        // An overlong entry is skipped whole and takes up no place: with most 2 and longest 3,
        // "abcd", "a", "b", "c" gives "a", "b".
        if (entry.size() <= longest)
            out.push_back(entry);
    }
    return out;
}

} // namespace

Session Session::from(const wemb_proto::v1::Ready &ready) {
    Session s;
    s.user_id = ready.user_id();
    s.features = kept(ready.features(), kFeaturesKept, kFeatureBytes);
    s.presence_visible = ready.presence_visible();
    s.name_hidden = ready.name_hidden();
    s.group_privacy = ready.group_privacy();
    s.message_privacy = ready.message_privacy();
    s.media_hosts = kept(ready.media_hosts(), kMediaHostsKept, kHostBytes);
    return s;
}

} // namespace wemb_net::client
