#include "model/demo_people.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wemb::people {
namespace {

constexpr std::int64_t kStart = 1'750'000'000;

class DemoPeople : public ::testing::Test {
protected:
    std::int64_t clock = kStart;
    Demo demo{[this] { return clock; }};

    Json ok(std::string_view path, std::optional<Json> body = std::nullopt) {
        auto r = demo.answer(path, body);
        EXPECT_TRUE(r) << path << ": " << (r ? "" : r.error().message);
        return r ? *r : Json();
    }
    // The failure text; the data stays as it was.
    std::string refused(std::string_view path, std::optional<Json> body = std::nullopt) {
        const Json account = demo.describe(), friends = demo.document();
        const auto sessions = demo.sessions;
        auto r = demo.answer(path, body);
        EXPECT_FALSE(r) << path << " answered " << (r ? r->dump() : "");
        EXPECT_EQ(demo.describe(), account);
        EXPECT_EQ(demo.document(), friends);
        EXPECT_EQ(demo.sessions, sessions);
        if (r)
            return {};
        EXPECT_EQ(r.error().status, 400);
        return r.error().message;
    }
    Json friends_action(Json body) { return ok("/friends", std::move(body)); }
    static Json ids(const Json &list) {
        Json out = Json::array();
        for (const auto &p : list)
            out.push_back(p["id"]);
        return out;
    }
};

TEST_F(DemoPeople, TheInitialData) {
    EXPECT_EQ(ok("/account"),
              Json::parse(R"({"user":{"id":"demo","full_name":"Демьян"},"email":"demyan@example.com",
                               "has_password":true})"));
    auto friends = ok("/friends");
    EXPECT_EQ(friends["code"], "a1b2c3d4e5f6");
    EXPECT_EQ(friends["username"], "demyan");
    EXPECT_TRUE(friends["username_change_at"].is_null());
    EXPECT_EQ(ids(friends["friends"]), Json::parse(R"(["102","103","104","105","106","107","108"])"));
    EXPECT_EQ(friends["friends"][4], Json::parse(R"({"id":"106","name":"Oskar Brennholt","username":null})"));
    EXPECT_EQ(friends["outgoing"],
              Json::parse(R"([{"id":"202","name":"@tim_volkov","username":"tim_volkov"}])"));
    EXPECT_EQ(friends["incoming"],
              Json::parse(R"([{"id":"201","name":"Darya Melnik","username":"darya_m"}])"));

    auto sessions = ok("/account/sessions")["sessions"];
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].dump(),
              R"({"id":"demo-this","current":true,"login_method":"email","platform":"windows",)"
              R"("app_version":"0.1.2","device_name":"Этот компьютер","last_used_at":1750000000,)"
              R"("location_city":"Москва"})");
    EXPECT_EQ(sessions[1]["last_used_at"], kStart - 10800);
    EXPECT_EQ(sessions[1]["device_name"], "iPhone Демьяна");
    EXPECT_EQ(sessions[2]["last_used_at"], kStart - 518400);
    EXPECT_FALSE(sessions[2].contains("device_name"));
    EXPECT_EQ(sessions[2]["location_city"], "Санкт-Петербург");
}

TEST_F(DemoPeople, DispatchByPathAndBody) {
    const std::string unavailable = "Действие недоступно.";
    const Json body = Json::object();
    for (const char *path : {"/account", "/account/sessions", "/profile/export", "/username/check?name=abcd"})
        EXPECT_EQ(refused(path, body), unavailable) << path;
    for (const char *path : {"/account/name", "/account/email", "/account/email/confirm", "/account/password",
                             "/account/sessions/revoke", "/profile/avatar", "/nowhere", "/friends/"})
        EXPECT_EQ(refused(path), unavailable) << path;
    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":"wave"})")), unavailable);
    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":1})")), unavailable);
    EXPECT_EQ(refused("/friends", Json::array()), unavailable);
    EXPECT_EQ(ok("/profile/export"),
              Json::parse(R"({"data":{"account":{"user":{"id":"demo","full_name":"Демьян"},
                  "email":"demyan@example.com","has_password":true},"note":"Демонстрация: вымышленные данные."}})"));
}

TEST_F(DemoPeople, FriendRequests) {
    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":"add","code":" @Demyan"})")),
              "Действие недоступно.");
    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":"add","code":"A1B2C3D4E5F6"})")),
              "Действие недоступно.");
    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":"add","code":"nobody_here"})")),
              "Пользователь не найден. Проверьте имя или код.");

    // A friend, or someone already asked: nothing changes.
    const Json before = demo.document();
    EXPECT_EQ(friends_action(Json::parse(R"({"action":"add","code":"mx_static"})")), before);
    EXPECT_EQ(friends_action(Json::parse(R"({"action":"add","code":"tim_volkov"})")), before);

    // The incoming request's sender becomes a friend.
    auto accepted = friends_action(Json::parse(R"({"action":"add","code":"@@Darya_M"})"));
    EXPECT_TRUE(accepted["incoming"].empty());
    EXPECT_EQ(accepted["friends"].back()["id"], "201");

    // A directory person is asked, once.
    auto asked = friends_action(Json::parse(R"({"action":"add","code":"PAVEL_ZHUKOV"})"));
    EXPECT_EQ(asked["outgoing"].back(),
              Json::parse(R"({"id":"203","name":"@pavel_zhukov","username":"pavel_zhukov"})"));
    EXPECT_EQ(friends_action(Json::parse(R"({"action":"add","code":"pavel_zhukov"})")), asked);
    EXPECT_EQ(ids(asked["outgoing"]), Json::parse(R"(["202","203"])"));

    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":"accept","id":"201"})")), "Друг не найден.");
    EXPECT_EQ(refused("/friends", Json::parse(R"({"action":"remove","id":"999"})")), "Друг не найден.");
    auto removed = friends_action(Json::parse(R"({"action":"remove","id":"203"})"));
    EXPECT_EQ(ids(removed["outgoing"]), Json::parse(R"(["202"])"));
}

TEST_F(DemoPeople, AcceptAndDecline) {
    Demo other{[this] { return clock; }};
    auto accepted = other.answer("/friends", Json::parse(R"({"action":"accept","id":"201"})"));
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["friends"].back()["id"], "201");
    auto declined = friends_action(Json::parse(R"({"action":"remove","id":"201"})"));
    EXPECT_TRUE(declined["incoming"].empty());
    EXPECT_EQ(declined["friends"].size(), 7u);
}

TEST_F(DemoPeople, UserNameChangesOncePerSevenDays) {
    auto set = [](const char *name) { return Json{{"action", "username"}, {"username", name}}; };
    // The current name is no change at all.
    EXPECT_TRUE(friends_action(set("@Demyan"))["username_change_at"].is_null());
    EXPECT_EQ(demo.username_changed_at, std::nullopt);

    EXPECT_EQ(refused("/friends", set("abc")),
              "Имя: 4–20 символов, латинские буквы, цифры и «_», начинается с буквы.");
    EXPECT_EQ(refused("/friends", set("abcdef012345")), "Это имя недоступно. Выберите другое.");
    EXPECT_EQ(refused("/friends", set("Grimsworth")), "Это имя уже занято.");

    auto changed = friends_action(set("free_name"));
    EXPECT_EQ(changed["username"], "free_name");
    EXPECT_EQ(changed["username_change_at"], kStart + 604800);

    clock = kStart + 604799;
    EXPECT_EQ(refused("/friends", set("other_name")), "Имя можно менять раз в 7 дней.");
    EXPECT_EQ(refused("/friends", set("")), "Имя можно менять раз в 7 дней.");
    EXPECT_EQ(friends_action(set("free_name"))["username_change_at"], kStart + 604800);

    clock = kStart + 604800;
    EXPECT_TRUE(ok("/friends")["username_change_at"].is_null());
    auto removed = friends_action(set("  "));
    EXPECT_TRUE(removed["username"].is_null());
    EXPECT_EQ(removed["username_change_at"], kStart + 2 * 604800);
    EXPECT_EQ(demo.username, std::nullopt);
}

TEST_F(DemoPeople, UserNameChecks) {
    auto check = [this](const char *name) { return ok(std::string("/username/check?name=") + name); };
    EXPECT_EQ(
        check("mx_static"),
        Json::parse(
            R"({"status":"available","username":"mx_static","message":"@mx_static свободно."})"));
    EXPECT_EQ(check("grimsworth"),
              Json::parse(R"({"status":"taken","username":"grimsworth","message":"Это имя уже занято."})"));
    EXPECT_EQ(check("demyan"), Json::parse(R"({"status":"unchanged","username":"demyan"})"));
    EXPECT_EQ(check("abc")["status"], "invalid");
    EXPECT_EQ(check("abc")["message"],
              "Имя: 4–20 символов, латинские буквы, цифры и «_», начинается с буквы.");
    // Exactly as sent: no decoding, no normal form.
    EXPECT_EQ(check("Night_Owl")["status"], "invalid");
    EXPECT_EQ(check("ab%20cd")["status"], "invalid");
}

TEST_F(DemoPeople, AccountChanges) {
    EXPECT_EQ(refused("/account/name", Json{{"name", "   "}}), "Введите имя.");
    EXPECT_EQ(refused("/account/name", Json{{"name", 5}}), "Введите имя.");
    std::string long_name;
    for (int i = 0; i < 64; ++i)
        long_name += "ж";
    EXPECT_EQ(ok("/account/name", Json{{"name", " " + long_name + " "}})["user"]["full_name"], long_name);
    EXPECT_EQ(refused("/account/name", Json{{"name", long_name + "ж"}}), "Введите имя.");

    EXPECT_EQ(refused("/account/email", Json{{"email", "no-at-sign"}, {"password", "x"}}),
              "Проверьте адрес почты.");
    EXPECT_EQ(refused("/account/email", Json{{"email", std::string(250, 'a') + "@b.cd"}, {"password", "x"}}),
              "Проверьте адрес почты.");
    EXPECT_EQ(refused("/account/email", Json{{"email", " DEMYAN@Example.com "}, {"password", "x"}}),
              "Это уже ваша почта.");
    EXPECT_EQ(refused("/account/email", Json{{"email", "new@example.com"}}), "Введите текущий пароль.");
    EXPECT_EQ(refused("/account/email/confirm", Json{{"code", "123456"}}), "Код устарел. Запросите новый.");
    EXPECT_EQ(ok("/account/email", Json{{"email", "Ёлка@Example.com"}, {"password", "x"}}),
              Json::parse(R"({"state":"demo-email"})"));
    EXPECT_EQ(demo.pending_email, std::optional<std::string>("ёлка@example.com"));
    for (const Json &code : {Json("12345"), Json("12345a"), Json(123456), Json("１２３４５６")})
        EXPECT_EQ(refused("/account/email/confirm", Json{{"code", code}}), "Введите шесть цифр из письма.");
    EXPECT_EQ(ok("/account/email/confirm", Json{{"code", "000000"}})["email"], "ёлка@example.com");
    EXPECT_EQ(refused("/account/email/confirm", Json{{"code", "000000"}}), "Код устарел. Запросите новый.");
}

TEST_F(DemoPeople, PasswordsAndSessions) {
    EXPECT_EQ(refused("/account/password", Json{{"new_password", "12345678"}}), "Введите текущий пароль.");
    EXPECT_EQ(refused("/account/password", Json{{"current_password", "x"}, {"new_password", "1234567"}}),
              "Пароль — от 8 до 128 символов.");
    EXPECT_EQ(refused("/account/password",
                      Json{{"current_password", "x"}, {"new_password", std::string(129, 'p')}}),
              "Пароль — от 8 до 128 символов.");

    Demo second{[this] { return clock; }};
    auto ended = second.answer("/account/sessions/revoke", Json{{"session_id", "demo-phone"}});
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["sessions"].size(), 2u);
    EXPECT_EQ((*ended)["revoked_count"], 1);
    auto others = second.answer("/account/sessions/revoke", Json{{"others", true}});
    ASSERT_TRUE(others);
    EXPECT_EQ((*others)["revoked_count"], 1);
    ASSERT_EQ((*others)["sessions"].size(), 1u);
    EXPECT_EQ((*others)["sessions"][0]["id"], "demo-this");

    EXPECT_EQ(ok("/account/password", Json{{"current_password", "x"}, {"new_password", "пароль12"}}),
              Json::object());
    ASSERT_EQ(demo.sessions.size(), 1u);
    EXPECT_EQ(demo.sessions[0]["id"], "demo-this");
    // Naming the current device ends it too.
    EXPECT_EQ(ok("/account/sessions/revoke", Json{{"session_id", "demo-this"}})["revoked_count"], 1);
    EXPECT_TRUE(demo.sessions.empty());
}

TEST_F(DemoPeople, Photos) {
    EXPECT_EQ(ok("/profile/avatar", Json{{"image", "AAAA"}}),
              Json::parse(R"({"avatar":"data:image/jpeg;base64,"})"));
    EXPECT_EQ(ok("/profile/avatar", Json{{"image", nullptr}}), Json::parse(R"({"avatar":null})"));
    EXPECT_EQ(ok("/profile/avatar", Json::object()), Json::parse(R"({"avatar":null})"));
    for (const Json &image : {Json(""), Json(5), Json::object()})
        EXPECT_EQ(refused("/profile/avatar", Json{{"image", image}}), "Не удалось загрузить фото.");
}

} // namespace
} // namespace wemb::people
