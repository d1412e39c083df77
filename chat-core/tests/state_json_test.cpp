#include "chat-core/state_json.hpp"

#include <gtest/gtest.h>

namespace wemb_core::chat {
namespace {

using wemb_net::client::Session;
using wemb_net::client::State;
using wemb_net::client::Status;

TEST(ConnectionJson, WritesTheStatusAsItIs) {
    EXPECT_EQ(connection_json(Status{}, std::nullopt).dump(),
              R"({"state":"stopped","message":"","socket":0,"moving":false,"session":null})");

    struct Case {
        State state;
        const char *word;
    };
    for (auto [state, word] : {Case{State::Connecting, "connecting"}, Case{State::Connected, "connected"},
                               Case{State::Offline, "offline"}, Case{State::Stopped, "stopped"}}) {
        Status status;
        status.state = state;
        status.message = "Нет соединения. Переподключаемся…";
        status.socket = 7;
        status.moving = wemb_net::client::Clock::now();
        auto json = connection_json(status, std::nullopt);
        EXPECT_EQ(json["state"], word);
        EXPECT_EQ(json["message"], status.message);
        EXPECT_EQ(json["socket"], 7);
        EXPECT_EQ(json["moving"], true);
        EXPECT_FALSE(json.contains("failed"));
    }
}

TEST(ConnectionJson, WritesTheSessionWithTheUserIdAsText) {
    Status status;
    status.state = State::Connected;
    status.message = "На связи";
    status.socket = 3;
    status.session =
        Session{(std::int64_t(1) << 60) + 3,     {"groups", "app_state"}, true, false, "contacts", "everyone",
                {"media.example", "cdn.example"}};
    EXPECT_EQ(connection_json(status, std::nullopt).dump(),
              R"({"state":"connected","message":"На связи","socket":3,"moving":false,"session":)"
              R"({"user_id":"1152921504606846979","features":["groups","app_state"],"presence_visible":true,)"
              R"("name_hidden":false,"group_privacy":"contacts","message_privacy":"everyone",)"
              R"("media_hosts":["media.example","cdn.example"]}})");
    status.session->user_id = -5;
    EXPECT_EQ(session_json(*status.session)["user_id"], "-5");
}

TEST(ConnectionJson, AFailureNoteReplacesWhateverTheStatusSays) {
    Status status;
    status.state = State::Connected;
    status.message = "На связи";
    status.socket = 12;
    status.moving = wemb_net::client::Clock::now();
    status.session = Session{};
    EXPECT_EQ(connection_json(status, std::string("the send queue ended")).dump(),
              R"({"state":"stopped","message":"Чат остановился из-за внутренней ошибки.","socket":12,)"
              R"("moving":false,"session":null,"failed":true})");
}

TEST(SyncJson, WritesBusyErrorAndPass) {
    EXPECT_EQ(sync_json(wemb_sync::engine::Status{}).dump(), R"({"busy":false,"error":null,"pass":0})");
    EXPECT_EQ(sync_json(wemb_sync::engine::Status{true, "Синхронизация остановлена.", 4}).dump(),
              R"({"busy":true,"error":"Синхронизация остановлена.","pass":4})");
}

} // namespace
} // namespace wemb_core::chat
