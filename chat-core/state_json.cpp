#include "chat-core/state_json.hpp"

namespace wemb_core::chat {

namespace {
Json texts(const std::vector<std::string> &list) {
    Json out = Json::array();
    for (const auto &text : list)
        out.push_back(text);
    return out;
}
} // namespace

Json session_json(const wemb_net::client::Session &session) {
    Json out = Json::object();
    out["user_id"] = std::to_string(session.user_id);
    out["features"] = texts(session.features);
    out["presence_visible"] = session.presence_visible;
    out["name_hidden"] = session.name_hidden;
    out["group_privacy"] = session.group_privacy;
    out["message_privacy"] = session.message_privacy;
    out["media_hosts"] = texts(session.media_hosts);
    return out;
}

Json connection_json(const wemb_net::client::Status &status, const std::optional<std::string> &failure_note) {
    Json out = Json::object();
    if (failure_note) {
        out["state"] = "stopped";
        out["message"] = kStoppedByFailure;
        out["socket"] = status.socket;
        out["moving"] = false;
        out["session"] = nullptr;
        out["failed"] = true;
        return out;
    }
    out["state"] = wemb_net::client::to_string(status.state);
    out["message"] = status.message;
    out["socket"] = status.socket;
    out["moving"] = status.moving.has_value();
    out["session"] = status.session ? session_json(*status.session) : Json(nullptr);
    return out;
}

Json sync_json(const wemb_sync::engine::Status &status) {
    Json out = Json::object();
    out["busy"] = status.busy;
    out["error"] = status.error ? Json(*status.error) : Json(nullptr);
    out["pass"] = status.passes;
    return out;
}

} // namespace wemb_core::chat
