/*
 * Drives the People entity through two backends: demo data held in memory, and a local TLS server
 * whose replies the test sets. Operations hand back a Pending that the caller must keep, and wait
 * turns it into a value or an error text. load hands nothing back, so the tests follow it by
 * counting the changed signal. Both fixtures keep hold of what lies behind the entity, the demo
 * data or the server's request log, to check effects that the entity itself doesn't show.
 */
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "model/people.hpp"
#include "model/tests/session_support.hpp"
#include "session/tests/account_service.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <map>

namespace wemb::people {
namespace {

using namespace std::chrono_literals;
using model_testing::settle;
using model_testing::spin_until;
using wemb_http::testing::Reply;
using wemb_http::testing::Seen;

template <class T> typename Pending<T>::Outcome wait(Pending<T> &pending) {
    EXPECT_TRUE(spin_until([&] { return pending.ready(); }));
    return pending.outcome().value_or(std::unexpected(QString("never answered")));
}

// The test shares ownership of the demo data with the backend, which lets it poison or inspect the
// data behind the entity. data must stay declared before people, whose initialiser uses it.
class DemoPeopleEntity : public ::testing::Test {
protected:
    DemoPeopleEntity() { model_testing::app(); }
    std::shared_ptr<DemoData> data = std::make_shared<DemoData>();
    People people{Backend::demo(data)};
};

// One long scenario: later steps build on the names, lists and signal counts left by earlier ones,
// so moving a step changes the numbers expected after it.
TEST_F(DemoPeopleEntity, LoadAndChanges) {
    QSignalSpy spy(&people, &People::changed);
    // Before the first load there is no account at all, as opposed to an empty one.
    EXPECT_FALSE(people.account());
    people.load();
    // One signal covers the whole load; account and friends are both in place when it has been
    // counted.
    ASSERT_TRUE(spin_until([&] { return spy.count() == 1; }));
    ASSERT_TRUE(people.account());
    EXPECT_EQ(people.account()->full_name, QString("Демьян"));
    EXPECT_TRUE(people.account()->has_password);
    ASSERT_TRUE(people.friends());
    EXPECT_EQ(people.friends()->friends.size(), 7);
    EXPECT_FALSE(people.error());

    // The new name is trimmed, and the entity already shows it once the Pending is ready. That
    // change is the second signal.
    auto renamed = people.rename("  Дёма ");
    ASSERT_TRUE(wait(renamed));
    EXPECT_EQ(people.account()->full_name, QString("Дёма"));
    EXPECT_EQ(spy.count(), 2);

    // The service's refusal is the caller's text; the entity is not touched.
    auto refused = people.rename("   ");
    EXPECT_EQ(wait(refused), std::unexpected(QString("Введите имя.")));
    EXPECT_EQ(spy.count(), 2);

    // The typed handle is cleaned of blanks, at-signs and capitals before the demo looks it up.
    // The new request lands at the end of the outgoing list.
    auto added = people.add_friend("  @@Pavel_Zhukov ");
    ASSERT_TRUE(wait(added));
    EXPECT_EQ(people.friends()->outgoing.back().id, "203");

    // Changing the address takes two calls: the first yields a state text, and the second needs
    // that text together with the code. The account is compared after the confirmation.
    auto state = people.change_email("new@example.com", "x");
    EXPECT_EQ(wait(state), QString("demo-email"));
    auto confirmed = people.confirm_email("demo-email", "123456");
    ASSERT_TRUE(wait(confirmed));
    EXPECT_EQ(people.account()->email, QString("new@example.com"));

    auto check = people.check_username(" @Mx_Static");
    EXPECT_EQ(wait(check), (Check{Check::Kind::Available, "@mx_static свободно."}));
    // The user's own present name is neither free nor taken; it has a kind of its own, with no
    // message.
    auto same = people.check_username("demyan");
    EXPECT_EQ(wait(same), (Check{Check::Kind::Unchanged, ""}));
    auto taken = people.check_username("grimsworth");
    EXPECT_EQ(wait(taken)->kind, Check::Kind::Taken);
    // Three letters are too short. A bad name is a successful answer of kind Invalid, not an
    // error, which is why the result can be dereferenced here.
    auto bad = people.check_username("abc");
    EXPECT_EQ(wait(bad)->kind, Check::Kind::Invalid);

    // Setting the name cleans it like the check does, and also fills in the time of the change.
    auto named = people.set_username("@New_Name");
    ASSERT_TRUE(wait(named));
    EXPECT_EQ(people.friends()->username, QString("new_name"));
    ASSERT_TRUE(people.friends()->username_change_at);

    auto listed = people.devices();
    auto devices = wait(listed);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 3);
    EXPECT_EQ((*devices)[2].title(), "Android");
    // Without an id all other sessions are ended: of the three listed above one remains, and the
    // answer is the list that is left.
    auto ended = people.end_sessions(std::nullopt);
    EXPECT_EQ(wait(ended)->size(), 1);

    auto exported = people.export_data();
    auto text = wait(exported);
    ASSERT_TRUE(text);
    // Only the start is compared. It fixes the two-blank indentation and that the account comes
    // first.
    EXPECT_TRUE(text->startsWith("{\n  \"account\": {\n    \"user\": {\n      \"id\": \"demo\","))
        << text->toStdString();
}

TEST_F(DemoPeopleEntity, ADroppedOperationChangesNothing) {
    { auto dropped = people.rename("Другое имя"); }
    // The rename's Pending died at the brace above. Waiting for an operation begun after it lets
    // the backend work before the name is examined.
    auto read = people.export_data();
    ASSERT_TRUE(wait(read));
    // This reads the shared data directly instead of through the entity, so the data's own mutex
    // has to be held.
    std::lock_guard lock(data->mutex);
    EXPECT_EQ(data->demo.full_name, "Демьян");
}

// Each operation reports the failure through its own Pending. load has none, so its failure
// appears in error(), and the test waits for that.
TEST_F(DemoPeopleEntity, APoisonedDemoFailsEveryCall) {
    data->poisoned = true;
    auto renamed = people.rename("x");
    EXPECT_EQ(wait(renamed), std::unexpected(QString("Не удалось выполнить запрос.")));
    people.load();
    ASSERT_TRUE(spin_until([&] { return people.error().has_value(); }));
    EXPECT_EQ(people.error(), QString("Не удалось выполнить запрос."));
}

TEST_F(DemoPeopleEntity, AReplyAfterTheEntityWentIsDropped) {
    auto entity = std::make_unique<People>(Backend::demo(data));
    auto renamed = entity->rename("Позже");
    auto state = entity->change_email("later@example.com", "x");
    entity.reset();
    // A reply the entity would take is dropped without a word; one it would not take still resolves.
    EXPECT_EQ(wait(state), QString("demo-email"));
    // Settling first gives the rename's reply time to arrive; checked at once, "not ready" would
    // prove nothing.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(renamed.ready());
}

// The account service's people endpoints, each answered as the test says.
class LivePeople : public ::testing::Test {
protected:
    // The order matters: the server must be running before its port can go into the accounts'
    // address, and the sign-in must have finished before People gets a live backend, because the
    // handler below refuses requests without the issued token.
    LivePeople() {
        model_testing::app();
        wemb_http::testing::pki();
        auto made = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        // The wrapper around the real client notes answered requests, so a test can wait for a
        // reply that no Pending will report.
        http = std::make_shared<model_testing::NotingHttp>(
            std::make_shared<wemb_http::ClientHttp>(std::move(*made)));
        server = std::make_unique<wemb_http::testing::TestServer>([this](const Seen &s) {
            if (s.target.starts_with("/auth") || s.target == "/me")
                return service.handle(s);
            std::lock_guard lock(mutex);
            if (s.authorization != "Bearer " + service.access)
                return Reply{401, R"({"message":"unauthorised"})"};
            // Replies are keyed by path alone. Without a "?" find returns npos and substr keeps
            // the whole target, so "/username/check?name=a" and "/username/check" find the same
            // reply.
            auto path = s.target.substr(0, s.target.find('?'));
            auto it = replies.find(path);
            // A path with no reply set answers 404, so a forgotten answer() shows up as an error
            // with this text.
            return it == replies.end() ? Reply{404, R"({"message":"Не найдено."})"} : it->second;
        });
        accounts.emplace("https://127.0.0.1:" + std::to_string(server->port()), http,
                         std::make_shared<wemb_session::testing::MemoryStore>(), wemb_session::Device{},
                         false);
        auto signing = accounts->sign_in(
            "/auth/password", wemb_session::Accounts::fields({{"email", "ann"}, {"password", "pw"}}));
        auto signed_in = wemb_http::testing::run(rt->executor(), std::move(signing));
        EXPECT_TRUE(signed_in);
        people = std::make_unique<People>(Backend::live(*accounts));
    }
    // The entity goes first, and work still under way settles while the accounts, server and
    // runtime exist. Only then are the members destroyed, in reverse order of declaration.
    ~LivePeople() override {
        people.reset();
        settle();
    }

    // A reply stays in force for further requests until it is replaced. insert_or_assign matters
    // here: emplace would keep the old reply when a test changes it midway.
    void answer(const std::string &path, Reply reply) {
        std::lock_guard lock(mutex);
        replies.insert_or_assign(path, std::move(reply));
    }
    // Walks the whole log and keeps the latest match. Matching by prefix finds targets with a
    // query too. With no match the result is an empty Seen, so a comparison with an expected body
    // fails.
    Seen last(const std::string &prefix) const {
        Seen found;
        for (const auto &s : server->seen())
            if (s.target.starts_with(prefix))
                found = s;
        return found;
    }

    // Declared first and therefore destroyed last, after the client, server and accounts below.
    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 1);
    wemb_session::testing::AccountService service;
    std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::shared_ptr<model_testing::NotingHttp> http;
    std::unique_ptr<wemb_http::testing::TestServer> server;
    std::optional<wemb_session::Accounts> accounts;
    std::unique_ptr<People> people;
};

// Four loads in a row, each adding exactly one signal, whether it succeeds or fails.
TEST_F(LivePeople, LoadKeepsWhatAFailureDidNotReplace) {
    const std::string friends = R"({"code":"c1","friends":[{"id":"1","name":"Лев"}]})";
    answer("/account", Reply{200, R"({"user":{"id":"u1","full_name":"Анна"},"has_password":true})"});
    answer("/friends", Reply{200, friends});
    QSignalSpy spy(people.get(), &People::changed);
    people->load();
    ASSERT_TRUE(spin_until([&] { return spy.count() == 1; }));
    ASSERT_TRUE(people->friends());
    EXPECT_EQ(people->account()->full_name, QString("Анна"));

    // "/account" fails, "/friends" works: both are asked, the first failure shows, nothing is replaced.
    answer("/account", Reply{500, R"({"message":"Сбой аккаунта."})"});
    answer("/friends", Reply{200, R"({"code":"c2"})"});
    people->load();
    // Straight after load() nothing is reported yet; the error appears with the signal.
    EXPECT_FALSE(people->error());
    ASSERT_TRUE(spin_until([&] { return spy.count() == 2; }));
    EXPECT_EQ(people->error(), QString("Сбой аккаунта."));
    // "/friends" did answer with c2, but c1 stays: one failed half keeps the other half's new data
    // out as well.
    EXPECT_EQ(people->friends()->code, "c1");
    // The count shows that the second request went out although the first one failed.
    EXPECT_EQ(server->count("/friends"), 2u);

    answer("/friends", Reply{500, R"({"message":"Сбой друзей."})"});
    people->load();
    ASSERT_TRUE(spin_until([&] { return spy.count() == 3; }));
    // With both halves failing, the account's message is the one shown.
    EXPECT_EQ(people->error(), QString("Сбой аккаунта."));

    // A document without "user" leaves no account, and no error.
    answer("/account", Reply{200, R"({"email":"a@b.c"})"});
    answer("/friends", Reply{200, friends});
    people->load();
    ASSERT_TRUE(spin_until([&] { return spy.count() == 4; }));
    // Unlike a failure, a successful reply without a readable account does replace the old one,
    // with none, and it clears the earlier error.
    EXPECT_FALSE(people->account());
    EXPECT_FALSE(people->error());
}

// Bodies are compared as exact text, so the order of members and the absence of blanks count as
// well. One reply per path serves several calls.
TEST_F(LivePeople, RequestsAsTheServiceExpectsThem) {
    answer("/friends", Reply{200, R"({"code":"c"})"});
    answer("/username/check", Reply{200, R"({"status":"Available","message":"?"})"});
    answer("/account/sessions/revoke",
           Reply{200, R"({"sessions":[{"id":"s1","current":true}],"revoked_count":2})"});
    answer("/profile/avatar", Reply{200, R"({"avatar":null})"});
    answer("/profile/export", Reply{200, R"({"other":1})"});
    answer("/account/email", Reply{200, R"({"state":""})"});
    answer("/account/password", Reply{200, "{}"});

    auto added = people->add_friend("  @@Lev_Orlan ");
    ASSERT_TRUE(wait(added));
    EXPECT_EQ(last("/friends").body, R"({"action":"add","code":"lev_orlan"})");
    // Only outer blanks are trimmed, and that happens before the at-sign goes, so the blank behind
    // it is sent as part of the code.
    auto spaced = people->add_friend("@ Lev");
    ASSERT_TRUE(wait(spaced));
    EXPECT_EQ(last("/friends").body, R"({"action":"add","code":" lev"})");
    auto removed = people->remove("7");
    ASSERT_TRUE(wait(removed));
    EXPECT_EQ(last("/friends").body, R"({"action":"remove","id":"7"})");
    EXPECT_EQ(last("/friends").method, "POST");

    // The name breaks the form rules and is still sent, trimmed and lower-cased. Its UTF-8 bytes
    // are percent-encoded, л becoming %D0%BB, and the inner blank becomes %20, not a plus. The
    // reply's "Available" with a capital is no known status, hence Invalid.
    auto check = people->check_username(" Лев_1 x");
    EXPECT_EQ(wait(check), (Check{Check::Kind::Invalid, "?"}));
    EXPECT_EQ(last("/username/check").target, "/username/check?name=%D0%BB%D0%B5%D0%B2_1%20x");
    EXPECT_EQ(last("/username/check").method, "GET");
    EXPECT_EQ(last("/username/check").body, "");

    // No id means all the others and gives a flag; an id gives "session_id" instead. The two forms
    // are never mixed in one body.
    auto others = people->end_sessions(std::nullopt);
    EXPECT_EQ(wait(others)->size(), 1);
    EXPECT_EQ(last("/account/sessions/revoke").body, R"({"others":true})");
    auto one = people->end_sessions(QString("s2"));
    ASSERT_TRUE(wait(one));
    EXPECT_EQ(last("/account/sessions/revoke").body, R"({"session_id":"s2"})");

    auto cleared = people->set_photo(std::nullopt);
    ASSERT_TRUE(wait(cleared));
    EXPECT_EQ(last("/profile/avatar").body, R"({"image":null})");
    // The explicit length makes the array exactly three bytes. Base64 turns three bytes into four
    // characters, ff d8 ff into "/9j/", with no padding.
    auto photo = people->set_photo(QByteArray("\xff\xd8\xff", 3));
    ASSERT_TRUE(wait(photo));
    EXPECT_EQ(last("/profile/avatar").body, R"({"image":"/9j/"})");

    auto exported = people->export_data();
    // The reply has nothing under the name that is exported, and the result is the text null, a
    // success and not an error.
    EXPECT_EQ(wait(exported), QString("null"));

    auto email = people->change_email("a@b.c", "pw");
    // The second step can't work without a state, so an empty one, or a number as below, is an
    // error despite status 200.
    EXPECT_EQ(wait(email), std::unexpected(QString("Некорректный ответ сервера.")));
    answer("/account/email", Reply{200, R"({"state":5})"});
    auto numbered = people->change_email("a@b.c", "pw");
    EXPECT_EQ(wait(numbered), std::unexpected(QString("Некорректный ответ сервера.")));
    EXPECT_EQ(last("/account/email").body, R"({"email":"a@b.c","password":"pw"})");

    auto password = people->change_password("old", "new-password");
    ASSERT_TRUE(wait(password));
    EXPECT_EQ(last("/account/password").body, R"({"current_password":"old","new_password":"new-password"})");
}

// Status words match exactly: "TAKEN" and a number both read as Invalid. The message is kept for
// an unknown status but dropped for "unchanged", and a message that is not text becomes empty.
TEST_F(LivePeople, ChecksReadTheStatusExactly) {
    struct Case {
        const char *reply;
        Check check;
    };
    const std::vector<Case> cases = {
        {R"({"status":"available","message":"Свободно."})", {Check::Kind::Available, "Свободно."}},
        {R"({"status":"taken","message":"Занято."})", {Check::Kind::Taken, "Занято."}},
        {R"({"status":"unchanged","message":"Ваше."})", {Check::Kind::Unchanged, ""}},
        {R"({"status":"TAKEN","message":"Занято."})", {Check::Kind::Invalid, "Занято."}},
        {R"({"status":1,"message":2})", {Check::Kind::Invalid, ""}},
        {R"({})", {Check::Kind::Invalid, ""}},
    };
    for (const auto &c : cases) {
        answer("/username/check", Reply{200, c.reply});
        auto check = people->check_username("ann_1");
        EXPECT_EQ(wait(check), c.check) << c.reply;
    }
    // A failed request is an error of the call, carrying the server's message, and not a Check of
    // kind Invalid.
    answer("/username/check", Reply{503, R"({"message":"Позже."})"});
    auto failed = people->check_username("ann_1");
    EXPECT_EQ(wait(failed), std::unexpected(QString("Позже.")));
}

TEST_F(LivePeople, AReplyAfterReleaseChangesNothing) {
    answer("/friends", Reply{200, R"({"code":"late"})"});
    auto change = people->accept("201");
    people.reset();
    // The entity is gone, so the wait is on the client having received the reply. The lambda holds
    // its own pointer to the client. Without this wait the check below could pass merely because
    // the reply was still on its way.
    ASSERT_TRUE(settle([http = http] { return http->answered("/friends") == 1; }));
    EXPECT_FALSE(change.ready());
}

} // namespace
} // namespace wemb::people
