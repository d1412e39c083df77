// What the connection publishes, and the texts it shows.

#include "net/error.hpp"
#include "net/status.hpp"

#include <gtest/gtest.h>

namespace wemb_net::client {
namespace {

// The numeric values of Connecting and Stopped are pinned along with the defaults, so reordering
// the enum fails here.
TEST(Status, StartsStoppedAndEmpty) {
    Status s;
    EXPECT_EQ(s.state, State::Stopped);
    EXPECT_EQ(s.message, "");
    EXPECT_FALSE(s.session.has_value());
    EXPECT_FALSE(s.moving.has_value());
    EXPECT_EQ(s.socket, 0u);
    EXPECT_EQ(static_cast<int>(State::Connecting), 0);
    EXPECT_EQ(static_cast<int>(State::Stopped), 3);
    EXPECT_EQ(to_string(State::Connected), "connected");
    EXPECT_EQ(to_string(State::Offline), "offline");
}

// The near misses cover case, a missing last letter, a space on either side and the empty name. A
// prefix match or a trimmed comparison would fail one of them.
TEST(Session, SupportsComparesWholeNamesExactly) {
    Session none;
    EXPECT_FALSE(none.supports("app_state"));
    Session s;
    s.features = {"app_state"};
    EXPECT_TRUE(s.supports("app_state"));
    for (const char *other : {"App_State", "APP_STATE", "app_stat", "app_state ", " app_state", ""})
        EXPECT_FALSE(s.supports(other)) << '"' << other << '"';
}

TEST(Session, TakesTheReadyFieldsItNeeds) {
    wemb_proto::v1::Ready r;
    // A negative id shows that the sign survives the copy into the Session.
    r.set_user_id(-5);
    r.add_features("events");
    r.add_features("app_state");
    r.set_presence_visible(true);
    r.set_name_hidden(true);
    r.set_group_privacy("friends");
    r.set_message_privacy("everyone");
    r.add_media_hosts("a.example");
    r.set_resume("key");
    Session s = Session::from(r);
    EXPECT_EQ(s.user_id, -5);
    EXPECT_EQ(s.features, (std::vector<std::string>{"events", "app_state"}));
    EXPECT_TRUE(s.presence_visible);
    EXPECT_TRUE(s.name_hidden);
    EXPECT_EQ(s.group_privacy, "friends");
    EXPECT_EQ(s.message_privacy, "everyone");
    EXPECT_EQ(s.media_hosts, std::vector<std::string>{"a.example"});
}

TEST(Session, KeepsNoMoreOfTheReadyListsThanItCouldUse) {
    wemb_proto::v1::Ready r;
    // The oversized entries go in first, so front() shows whether they were passed over. They must
    // not take up a slot either: the lists still fill to their full caps.
    r.add_features(std::string(kFeatureBytes + 1, 'f'));
    r.add_media_hosts(std::string(kHostBytes + 1, 'h'));
    for (std::size_t i = 0; i < 100'000; ++i) {
        r.add_features("feature" + std::to_string(i));
        r.add_media_hosts(std::to_string(i) + ".example");
    }
    const Session s = Session::from(r);
    // ASSERT, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(s.features.size(), kFeaturesKept);
    EXPECT_EQ(s.features.front(), "feature0") << "a name longer than any feature is passed over";
    ASSERT_EQ(s.media_hosts.size(), kMediaHostsKept);
    EXPECT_EQ(s.media_hosts.front(), "0.example");
}

TEST(Event, CopiesShareNothing) {
    wemb_proto::v1::Changed changed;
    changed.set_seq(3);
    changed.mutable_message()->set_text("hello");
    auto original = std::make_unique<Event>(event::Changed{Boxed(changed)});
    Event copy = *original;
    // The original is changed first and destroyed after. A copy sharing the record would show seq
    // 4 instead of 3, and one holding a bare pointer would read freed memory in the checks below.
    std::get<event::Changed>(*original).record->set_seq(4);
    original.reset();
    const auto &c = std::get<event::Changed>(copy);
    EXPECT_EQ(c.record->seq(), 3);
    EXPECT_EQ(c.record->message().text(), "hello");
}

// The fixed texts are compared in full, so a change of wording must be made here too. A Server
// error differs: it shows the message the server sent, and server() gives access to the whole
// record, code included.
TEST(Errors, ShowTheirTexts) {
    using error::RequestError;
    EXPECT_EQ(RequestError(RequestError::NotConnected{}).to_string(), "Дождитесь подключения к чату.");
    EXPECT_EQ(RequestError(RequestError::Interrupted{}).to_string(),
              "Соединение прервано. Подтверждение не получено.");
    EXPECT_EQ(RequestError(RequestError::NoAck{}).to_string(),
              "Нет подтверждения от сервера. Можно повторить отправку.");
    EXPECT_EQ(RequestError(RequestError::Stopped{}).to_string(), "Чат остановлен.");
    EXPECT_EQ(RequestError(RequestError::BadResponse{}).to_string(), "Некорректный ответ сервера.");
    wemb_proto::v1::Error e;
    e.set_code(429);
    e.set_message("Слишком часто.");
    RequestError server(RequestError::Server{e});
    EXPECT_EQ(server.to_string(), "Слишком часто.");
    // Stops the test before the next line would dereference a null pointer.
    ASSERT_NE(server.server(), nullptr);
    EXPECT_EQ(server.server()->code(), 429);
    // An empty network error stays empty; no stock text takes its place.
    EXPECT_EQ(error::NetError{""}.to_string(), "");
}

} // namespace
} // namespace wemb_net::client
