// The home page's friend actions over the account service on loopback HTTPS: what the buttons send,
// the service's refusal and a broken-off answer as toasts, the dialog's refusal text, and the store's
// friend list read again after each operation.
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "runtime/runtime.hpp"
#include "session/tests/account_service.hpp"
#include "shell/home/home.hpp"
#include "shell/tests/support.hpp"
#include "ui/entries.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using HttpReply = wemb_http::testing::Reply;
using wemb_http::testing::Seen;

constexpr const char *kFriends = R"({"code":"c1","friends":[{"id":"a-1","name":"Лев Орлан","username":"lev"},
  {"id":"a-0123456789abcdef","name":"Вера"}],
  "incoming":[{"id":"a-2","name":"Дарья"}],"outgoing":[{"id":"a-3","name":"@tim","username":"tim"}]})";

class LiveHome : public ::testing::Test {
protected:
    void SetUp() override {
        wemb_http::testing::pki();
        server = std::make_unique<wemb_http::testing::TestServer>([this](const Seen &s) {
            if (s.target.starts_with("/auth") || s.target == "/me")
                return service.handle(s);
            std::lock_guard lock(mutex);
            if (s.authorization != "Bearer " + service.access)
                return HttpReply{401, R"({"message":"unauthorised"})"};
            if (s.target == "/account")
                return HttpReply{200, R"({"user":{"id":"me","full_name":"Анна"}})"};
            if (s.target == "/friends" && s.method == "GET")
                return HttpReply{200, kFriends};
            if (s.target == "/friends") {
                bodies.push_back(nlohmann::json::parse(s.body));
                return answer;
            }
            return HttpReply{404, R"({"message":"Не найдено."})"};
        });
        const auto failed = testing::sign_in_loopback(accounts, *rt, server->port());
        ASSERT_FALSE(failed) << *failed;

        ShellContext context;
        context.people = people::Backend::live(*accounts);
        shown.emplace(false, context);
        shown->show();
        ASSERT_TRUE(testing::until([&] { return shown->shell.people()->friends().has_value(); }));
        testing::settle();
    }
    void TearDown() override {
        if (!shown)
            return;
        if (auto *root = ui::RootItem::of(shown->window.window()))
            root->dialogs()->close(10);
        testing::settle();
        shown->h.root()->setProperty("shell", QVariant());
        testing::settle();
        shown.reset();
    }

    void reply(HttpReply r) {
        std::lock_guard lock(mutex);
        answer = std::move(r);
    }
    std::vector<nlohmann::json> sent() {
        std::lock_guard lock(mutex);
        return bodies;
    }
    ui::Toasts &toasts() { return *ui::RootItem::of(shown->window.window())->toasts(); }
    bool toast(const QString &text) {
        const bool shown = testing::until(
            [&] {
                for (int i = 0; i < toasts().count(); ++i)
                    if (toasts().text(i) == text)
                        return true;
                return false;
            },
            10s);
        for (int i = 0; !shown && i < toasts().count(); ++i)
            ADD_FAILURE() << "toast: " << toasts().text(i).toStdString();
        return shown;
    }

    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 1);
    wemb_session::testing::AccountService service;
    std::mutex mutex;
    HttpReply answer{200, kFriends};
    std::vector<nlohmann::json> bodies;
    std::unique_ptr<wemb_http::testing::TestServer> server;
    std::optional<wemb_session::Accounts> accounts;
    std::optional<testing::OfflineWindow> shown;
};

TEST_F(LiveHome, TheButtonsSendTheirActionsAndFailuresShowAsToasts) {
    auto &h = shown->h;
    ASSERT_NE(h.find("request-a-2"), nullptr);
    ASSERT_NE(h.find("request-a-3"), nullptr);
    // Known only from the record: the row offers removing, not writing, and a click does nothing.
    const std::int64_t key = home::text_key("a-1");
    const auto menu = home::Home::of(shown->shell).friend_menu(QString::number(key));
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0].value<ui::MenuEntry>().id, "friend-remove");
    ASSERT_TRUE(h.click(QStringLiteral("friend-%1").arg(key)));
    EXPECT_EQ(shown->shell.open(), Place::home());
    // A key above 2^53 reaches C++ whole from the row's menu button: its menu opens.
    const std::int64_t far = home::text_key("a-0123456789abcdef");
    ASSERT_GT(far, std::int64_t(1) << 53);
    ASSERT_TRUE(h.click(QStringLiteral("friend-menu-%1").arg(far)));
    ASSERT_TRUE(testing::until([&] { return h.find("friend-remove") != nullptr; }));
    h.press("escape");
    testing::settle();

    ASSERT_TRUE(h.click("accept-a-2"));
    ASSERT_TRUE(h.click("decline-a-2"));
    ASSERT_TRUE(h.click("cancel-a-3"));
    ASSERT_TRUE(testing::until([&] { return sent().size() == 3; }));
    // The three run side by side; their order on the wire is not fixed.
    std::multiset<std::string> bodies;
    for (const auto &b : sent())
        bodies.insert(b.dump());
    EXPECT_EQ(bodies, (std::multiset<std::string>{R"({"action":"accept","id":"a-2"})",
                                                  R"({"action":"remove","id":"a-2"})",
                                                  R"({"action":"remove","id":"a-3"})"}));
    testing::settle();
    EXPECT_EQ(toasts().count(), 0) << "no notice for a success";

    // The service's refusal with its text, then one without: the rows stay, the text shows as an error.
    reply(HttpReply{400, R"({"message":"Заявка уже обработана."})"});
    ASSERT_TRUE(h.click("accept-a-2"));
    ASSERT_TRUE(toast("Заявка уже обработана."));
    reply(HttpReply{500, "{}"});
    ASSERT_TRUE(h.click("cancel-a-3"));
    ASSERT_TRUE(toast("Не удалось выполнить запрос."));
    EXPECT_NE(h.find("request-a-2"), nullptr);
    h.screenshot("home-live-failed-dark-ru");

    // Removing from the confirmation sends the account id.
    home::Home::of(shown->shell).ask_remove_friend("a-1", "Лев Орлан");
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") != nullptr; }));
    reply(HttpReply{200, kFriends});
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return sent().size() == 6; }));
    EXPECT_EQ(sent().back(), (nlohmann::json{{"action", "remove"}, {"id", "a-1"}}));
}

TEST_F(LiveHome, AddingSendsTheNormalFormOnceAndKeepsARefusalInTheDialog) {
    auto &h = shown->h;
    reply(HttpReply{400, R"({"message":"Пользователь не найден."})", 300ms});
    ASSERT_TRUE(h.click("add-friend"));
    ASSERT_TRUE(testing::until([&] { return h.find("add-friend-input") != nullptr; }));
    ASSERT_TRUE(h.click("add-friend-input"));
    h.type("  @@Pavel_ZHUKOV ");
    testing::settle();
    ASSERT_TRUE(h.click("add-friend-send"));
    EXPECT_EQ(h.find("add-friend-send")->property("text").toString(), "Отправляем…");
    EXPECT_FALSE(h.find("add-friend-input")->isEnabled());
    h.click("add-friend-send");
    auto error_shown = [&] {
        return testing::until(
            [&] {
                auto *error = h.find("add-friend-error");
                return error && error->isVisible();
            },
            10s);
    };
    ASSERT_TRUE(error_shown());
    EXPECT_EQ(h.find("add-friend-error")->property("text").toString(), "Пользователь не найден.");
    ASSERT_EQ(sent().size(), 1u) << "one request per dialog at a time";
    EXPECT_EQ(sent()[0], (nlohmann::json{{"action", "add"}, {"code", "pavel_zhukov"}}));
    EXPECT_EQ(server->count("/friends"), 2u) << "the load, then the one add";
    h.screenshot("home-add-friend-refused-dark-ru");

    // The next send clears the old error while its request runs; the text stays for it.
    EXPECT_EQ(h.find("add-friend-input")->property("text").toString(), "  @@Pavel_ZHUKOV ");
    ASSERT_TRUE(h.click("add-friend-send"));
    EXPECT_FALSE(h.find("add-friend-error")->isVisible());
    ASSERT_TRUE(error_shown());
    EXPECT_EQ(sent().size(), 2u);
}

} // namespace
} // namespace wemb::shell
