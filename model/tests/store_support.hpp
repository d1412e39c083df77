// Small fixtures of the store model's tests: the application object, the queued-call pump and JSON
// rows as the chat core writes them.
#pragma once

#include "model/rows.hpp"

#include <QCoreApplication>

#include <cstdint>
#include <string>

namespace wemb::store::testing {

// The one application object of a test program.
inline QCoreApplication &app() {
    static int argc = 1;
    static char name[] = "wemb_model_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Delivers every queued call.
inline void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// A chat-list row.
inline Json chat_row(std::int64_t id, std::string name, std::int64_t unread = 0,
                     Json extra = Json::object()) {
    Json c = {{"id", std::to_string(id)}, {"name", std::move(name)}, {"unread", unread}};
    c.update(extra);
    return Json{{"conversation", c}};
}

inline Json message_row(std::int64_t id, std::int64_t sender, std::string text = "") {
    return Json{{"id", std::to_string(id)}, {"sender_id", std::to_string(sender)}, {"text", std::move(text)}};
}

inline Json connected(std::int64_t me = 1, Json features = Json::array({"typing"})) {
    return Json{{"state", "connected"},
                {"session",
                 {{"user_id", std::to_string(me)},
                  {"features", std::move(features)},
                  {"media_hosts", Json::array()}}}};
}

} // namespace wemb::store::testing
