/*
 * Plays the account and friends server from memory, so the interface can run on invented data.
 * Demo::answer() takes a path and an optional body, picks a handler, and returns either a JSON
 * reply or an error with a translated text. Handlers change the lists and fields of the one Demo
 * object, and most friend actions then return the whole friends document, so the caller sees the
 * new state at once. Time comes from the clock given to the constructor, which lets the username
 * waiting period be driven from outside.
 */
#include "model/demo_people.hpp"

#include "base/text.hpp"
#include "model/people_records.hpp"
#include "model/session_i18n.hpp"

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>

namespace wemb::people {

using model_text::fill;
using model_text::qstr;
using model_text::tr;
using wemb_session::ApiError;

namespace {

// Seven days in seconds: 7 * 86400.
constexpr std::int64_t kWeek = 604800;
constexpr std::string_view kCheck = "/username/check?name=";

// People not yet connected to the account, found by user name.
const std::array<Person, 2> &directory() {
    static const std::array<Person, 2> people = {Person{"203", "Pavel Zhukov", "pavel_zhukov"},
                                                 Person{"204", "Timofey Volkov", "tim_volkov"}};
    return people;
}

// User names that other accounts hold.
bool taken(std::string_view name) {
    static constexpr std::array<std::string_view, 4> names = {"rowan", "grimsworth", "ask_basil",
                                                              "ingrid_vasko"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every refusal carries code 400. The Russian text is the lookup key for the translation.
std::unexpected<ApiError> refuse(std::string_view russian) {
    return std::unexpected(ApiError::make(400, std::string(tr(russian))));
}

// A member of the body; null when it is missing or the body is no object.
Json body_member(const Json &body, std::string_view key) {
    // Returns a copy, and a missing member looks the same as an explicit null. Handlers that must
    // tell text from other values check the type themselves.
    if (!body.is_object())
        return nullptr;
    auto it = body.find(key);
    return it == body.end() ? Json(nullptr) : *it;
}

// A text member; any other value counts as the empty text.
std::string text(const Json &body, std::string_view key) {
    Json m = body_member(body, key);
    return m.is_string() ? m.get<std::string>() : std::string();
}

// Without Unicode white space at either end.
QString trimmed(const std::string &s) {
    return qstr(wemb_base::trim(s));
}

// The normal form of a user name or code, as bytes.
std::string normal(const std::string &typed) {
    return handle(qstr(typed)).toStdString();
}

std::size_t scalars(const QString &s) {
    // Counts Unicode code points, not UTF-16 units: an emoji outside the basic plane is 1 here,
    // where QString::size() gives 2.
    return static_cast<std::size_t>(s.toUcs4().size());
}

Json person_json(const Person &p) {
    Json j = Json::object();
    j["id"] = p.id;
    j["name"] = p.name;
    j["username"] = p.username ? Json(*p.username) : Json(nullptr);
    return j;
}

Json list_json(const std::vector<Person> &list) {
    Json out = Json::array();
    for (const auto &p : list)
        out.push_back(person_json(p));
    return out;
}

// A missing or non-boolean member counts as not current, so such a session is ended along with the
// others.
bool is_current(const Json &session) {
    Json c = body_member(session, "current");
    return c.is_boolean() && c.get<bool>();
}

// An absent system version or device name is left out of the object, not written as null.
Json device(std::string_view id, bool current, std::string_view login, std::string_view platform,
            std::string_view version, std::optional<std::string_view> os,
            std::optional<std::string_view> name, std::int64_t last_used, std::string_view city) {
    Json d = Json::object();
    d["id"] = id;
    d["current"] = current;
    d["login_method"] = login;
    d["platform"] = platform;
    d["app_version"] = version;
    if (os)
        d["os_version"] = *os;
    if (name)
        d["device_name"] = *name;
    d["last_used_at"] = last_used;
    d["location_city"] = city;
    return d;
}

} // namespace

Demo::Demo(Clock clock) : clock_(std::move(clock)) {
    // Read once, so the sessions are dated from one moment: now, three hours ago (10800 s) and six
    // days ago (518400 s).
    const std::int64_t made = clock_();
    full_name = std::string(tr("Демьян"));
    email = "demyan@example.com";
    sessions = {
        device("demo-this", true, "email", "windows", "0.1.2", std::nullopt, tr("Этот компьютер"), made,
               tr("Москва")),
        device("demo-phone", false, "email", "ios", "2.4", "iOS 26.1", tr("iPhone Демьяна"), made - 10800,
               tr("Москва")),
        device("demo-tablet", false, "ulmora", "android", "2.3", "Android 15", std::nullopt, made - 518400,
               tr("Санкт-Петербург")),
    };
    code = "a1b2c3d4e5f6";
    friends = {
        // The chat world's people (its accounts are these ids), under the same names.
        {"102", "Rowan Tilbury", "rowan"},        {"103", "Grimsworth", "grimsworth"},
        {"104", "Basil Whitcombe", "ask_basil"},  {"105", "Mx. Static", "mx_static"},
        {"106", "Oskar Brennholt", std::nullopt}, {"107", "Ingrid Vasko", "ingrid_vasko"},
        {"108", "@marisol", "marisol"},
    };
    incoming = {{"201", "Darya Melnik", "darya_m"}};
    outgoing = {{"202", "@tim_volkov", "tim_volkov"}};
    username = "demyan";
}

std::int64_t Demo::now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Json Demo::describe() const {
    Json user = Json::object();
    user["id"] = "demo";
    user["full_name"] = full_name;
    Json doc = Json::object();
    doc["user"] = std::move(user);
    doc["email"] = email;
    doc["has_password"] = true;
    return doc;
}

Json Demo::document() const {
    Json doc = Json::object();
    doc["code"] = code;
    doc["username"] = username ? Json(*username) : Json(nullptr);
    // The date is shown only while the wait lasts. After a change at 1000000 it reads 1604800 up
    // to second 1604799 and is null from 1604800, the same second at which set_username() allows a
    // new change.
    if (username_changed_at && clock_() < *username_changed_at + kWeek)
        doc["username_change_at"] = *username_changed_at + kWeek;
    else
        doc["username_change_at"] = nullptr;
    doc["friends"] = list_json(friends);
    doc["incoming"] = list_json(incoming);
    doc["outgoing"] = list_json(outgoing);
    return doc;
}

Demo::Answer Demo::answer(std::string_view path, const std::optional<Json> &body) {
    // The presence of a body decides between reading and changing, whatever the body holds. A
    // known path used the wrong way falls through to the refusal at the end.
    const bool change = body.has_value();
    if (path == "/account" && !change)
        return describe();
    if (path == "/friends")
        return change ? friends_action(*body) : Answer(document());
    if (path == "/account/name" && change)
        return rename(*body);
    if (path == "/account/email" && change)
        return change_email(*body);
    if (path == "/account/email/confirm" && change)
        return confirm_email(*body);
    if (path == "/account/password" && change)
        return change_password(*body);
    if (path == "/account/sessions" && !change) {
        Json reply = Json::object();
        reply["sessions"] = sessions;
        return reply;
    }
    if (path == "/account/sessions/revoke" && change)
        return end_sessions(*body);
    if (path == "/profile/export" && !change) {
        Json data = Json::object();
        data["account"] = describe();
        data["note"] = tr("Демонстрация: вымышленные данные.");
        Json reply = Json::object();
        reply["data"] = std::move(data);
        return reply;
    }
    if (path == "/profile/avatar" && change)
        return photo(*body);
    // The prefix includes "?name=", so what is left of the path is the name itself.
    if (path.starts_with(kCheck) && !change)
        return check(path.substr(kCheck.size()));
    return refuse("Действие недоступно.");
}

Demo::Answer Demo::friends_action(const Json &body) {
    Json action = body_member(body, "action");
    if (!action.is_string())
        return refuse("Действие недоступно.");
    // A reference into the local copy, valid while action lives. get_ref() throws on another type,
    // so the string check has to come first.
    const auto &a = action.get_ref<const std::string &>();
    if (a == "add")
        return add(body);
    if (a == "accept")
        return accept(body);
    if (a == "remove")
        return remove(body);
    if (a == "username")
        return set_username(body);
    return refuse("Действие недоступно.");
}

// The order of the checks decides the outcome. The account's own name or code is refused, a person
// already in friends or outgoing changes nothing, someone who has asked first becomes a friend at
// once, and only then is the directory searched. Adding "darya_m" at the start moves person 201
// from incoming to friends.
Demo::Answer Demo::add(const Json &body) {
    const std::string h = normal(text(body, "code"));
    if ((username && *username == h) || code == h)
        return refuse("Действие недоступно.");
    auto named = [&](const Person &p) { return p.username && *p.username == h; };
    if (std::any_of(friends.begin(), friends.end(), named) ||
        std::any_of(outgoing.begin(), outgoing.end(), named))
        return document();
    if (auto it = std::find_if(incoming.begin(), incoming.end(), named); it != incoming.end()) {
        // Copied out before the erase, which invalidates the iterator.
        Person accepted = *it;
        incoming.erase(it);
        friends.push_back(std::move(accepted));
        return document();
    }
    const auto &dir = directory();
    // At the start "tim_volkov" never gets this far, because outgoing already holds that name. The
    // directory entry with id 204 is used only after the request with id 202 has been removed.
    if (auto it = std::find_if(dir.begin(), dir.end(), named); it != dir.end()) {
        outgoing.push_back(Person{it->id, "@" + *it->username, it->username});
        return document();
    }
    return refuse("Пользователь не найден. Проверьте имя или код.");
}

Demo::Answer Demo::accept(const Json &body) {
    const std::string id = text(body, "id");
    auto it = std::find_if(incoming.begin(), incoming.end(), [&](const Person &p) { return p.id == id; });
    if (it == incoming.end())
        return refuse("Друг не найден.");
    Person accepted = *it;
    incoming.erase(it);
    friends.push_back(std::move(accepted));
    return document();
}

// One action covers ending a friendship, declining a request and withdrawing one, since the id is
// looked for in all three lists.
Demo::Answer Demo::remove(const Json &body) {
    const std::string id = text(body, "id");
    std::size_t removed = 0;
    for (auto *list : {&friends, &incoming, &outgoing})
        removed += std::erase_if(*list, [&](const Person &p) { return p.id == id; });
    if (removed == 0)
        return refuse("Друг не найден.");
    return document();
}

// Saving the present name again succeeds even during the wait and does not restart it. Only a
// successful change or clearing sets the time, so a refused name costs nothing.
Demo::Answer Demo::set_username(const Json &body) {
    const std::string h = normal(text(body, "username"));
    if (username && *username == h)
        return document();
    const std::int64_t at = clock_();
    // With times in whole seconds this refuses up to 604799 seconds after the last change and
    // allows 604800. The first change has no wait, as the constructor sets no time.
    if (username_changed_at && at - *username_changed_at <= kWeek - 1)
        return refuse("Имя можно менять раз в 7 дней.");
    // An empty name removes the username. It must be handled before the rule checks and starts the
    // wait like any other change.
    if (h.empty()) {
        username.reset();
        username_changed_at = at;
        return document();
    }
    if (auto why = problem(h))
        return std::unexpected(ApiError::make(400, why->toStdString()));
    if (taken(h))
        return refuse("Это имя уже занято.");
    username = h;
    username_changed_at = at;
    return document();
}

Demo::Answer Demo::rename(const Json &body) {
    const QString name = trimmed(text(body, "name"));
    // Measured after trimming, so a name of spaces alone is refused. The limit of 64 counts code
    // points.
    if (name.isEmpty() || scalars(name) > 64)
        return refuse("Введите имя.");
    full_name = name.toStdString();
    return describe();
}

Demo::Answer Demo::change_email(const Json &body) {
    // Lower-cased before the comparison below, so a change of letter case alone counts as the same
    // address. The size is in UTF-8 bytes, at most 254.
    const std::string e = trimmed(text(body, "email")).toLower().toStdString();
    if (e.find('@') == std::string::npos || e.size() >= 255)
        return refuse("Проверьте адрес почты.");
    if (e == email)
        return refuse("Это уже ваша почта.");
    if (text(body, "password").empty())
        return refuse("Введите текущий пароль.");
    // The address in use stays as it is until confirm_email() runs. A second request replaces the
    // one still waiting.
    pending_email = e;
    Json reply = Json::object();
    reply["state"] = "demo-email";
    return reply;
}

Demo::Answer Demo::confirm_email(const Json &body) {
    Json code_member = body_member(body, "code");
    // Needs text of exactly six ASCII digits: "123456" passes, while "12345", "12a456" and the
    // number 123456 do not.
    const bool six = code_member.is_string() && code_member.get_ref<const std::string &>().size() == 6 &&
                     std::all_of(code_member.get_ref<const std::string &>().begin(),
                                 code_member.get_ref<const std::string &>().end(),
                                 [](char c) { return c >= '0' && c <= '9'; });
    if (!six)
        return refuse("Введите шесть цифр из письма.");
    if (!pending_email)
        return refuse("Код устарел. Запросите новый.");
    email = std::move(*pending_email);
    // Moving from the value leaves the optional engaged, so without the reset a second
    // confirmation would go through with a moved-from string.
    pending_email.reset();
    return describe();
}

Demo::Answer Demo::change_password(const Json &body) {
    if (text(body, "current_password").empty())
        return refuse("Введите текущий пароль.");
    const std::size_t length = scalars(qstr(text(body, "new_password")));
    if (length < 8 || length > 128)
        return refuse("Пароль — от 8 до 128 символов.");
    // A new password signs out every device except the current one.
    std::erase_if(sessions, [](const Json &s) { return !is_current(s); });
    return Json::object();
}

// With a text session_id just that session ends, the current one included if it is named. Without
// one, all but the current session end. An unknown id is no error: the reply has a count of 0 and
// the unchanged list.
Demo::Answer Demo::end_sessions(const Json &body) {
    Json id = body_member(body, "session_id");
    std::size_t removed = 0;
    if (id.is_string()) {
        removed = std::erase_if(sessions, [&](const Json &s) {
            Json own = body_member(s, "id");
            return own.is_string() && own == id;
        });
    } else {
        removed = std::erase_if(sessions, [](const Json &s) { return !is_current(s); });
    }
    Json reply = Json::object();
    reply["sessions"] = sessions;
    reply["revoked_count"] = removed;
    return reply;
}

// Answers without keeping anything. Non-empty text gets a fixed avatar value whatever the image
// is, null or a missing member clears the avatar, and empty text or another type is refused.
Demo::Answer Demo::photo(const Json &body) const {
    Json image = body_member(body, "image");
    Json reply = Json::object();
    if (image.is_string() && !image.get_ref<const std::string &>().empty())
        reply["avatar"] = "data:image/jpeg;base64,";
    else if (image.is_null())
        reply["avatar"] = nullptr;
    else
        return refuse("Не удалось загрузить фото.");
    return reply;
}

// Tests the name in the same order as set_username(): own name, form, then taken. Each outcome is
// a successful reply with a status, never an error, and the seven-day wait plays no part here.
Demo::Answer Demo::check(std::string_view name) const {
    Json reply = Json::object();
    if (username && *username == name) {
        reply["status"] = "unchanged";
        reply["username"] = name;
        return reply;
    }
    if (auto why = problem(name)) {
        reply["status"] = "invalid";
        reply["username"] = name;
        reply["message"] = why->toStdString();
        return reply;
    }
    if (taken(name)) {
        reply["status"] = "taken";
        reply["username"] = name;
        reply["message"] = tr("Это имя уже занято.");
        return reply;
    }
    reply["status"] = "available";
    reply["username"] = name;
    reply["message"] = fill(tr("@{name} свободно."), {{"name", name}});
    return reply;
}

} // namespace wemb::people
