#include "apps-sandbox/bridge.hpp"

#include "apps-sandbox/embedded.hpp"
#include "apps-sandbox/json.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "proto/rules/common.hpp"
#include "text/i18n.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace wemb::apps::bridge {

namespace {

using wemb::apps::kPageLevels;
using wemb::apps::member;
using wemb::apps::read_json;
using wemb::apps::signed_integer;
using wemb::i18n::tr;
namespace utf8 = wemb_base::utf8;

constexpr std::size_t kRequestBytes = 262'144;
constexpr std::size_t kMethodChars = 64;
constexpr std::size_t kCardText = 60;
constexpr std::size_t kCardTurn = 20;
constexpr std::size_t kButtonText = 40;
constexpr std::size_t kToastText = 200;
constexpr std::size_t kPopupMessage = 500;
constexpr std::size_t kPopupButtons = 3;
constexpr std::size_t kPopupButtonText = 40;
constexpr std::size_t kPopupButtonId = 64;
constexpr std::size_t kClipboardText = 10'000;
constexpr std::size_t kNames = 100;
constexpr std::size_t kCursorBytes = 256;

constexpr std::array<std::string_view, 30> kMethods = {
    "bridge.hello",      "app.ready",          "app.close",          "app.supports",
    "ui.theme",          "ui.mainButton",      "ui.secondaryButton", "ui.safeArea",
    "ui.toast",          "ui.popup",           "user.get",           "context.get",
    "context.present",   "context.members",    "context.names",      "clipboard.writeText",
    "diagnostics.error", "links.openApp",      "share.toChat",       "card.set",
    "match.get",         "match.sit",          "match.stand",        "match.start",
    "match.move",        "match.leave",        "match.again",        "storage.snapshot",
    "storage.write",     "storage.private.set"};

outcome::Done done(std::vector<Action> actions, std::optional<Json> reply) {
    return outcome::Done{std::move(actions), std::move(reply)};
}

outcome::Done refuse(std::uint64_t id, std::string_view code,
                     std::optional<std::string_view> message = std::nullopt) {
    return done({}, failure(id, code, message));
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool all_white(std::string_view text) {
    return wemb_base::trim(text).empty();
}

std::optional<std::optional<std::string>> start_param(const Json &params) {
    const auto &value = member(params, "start_param");
    if (value.is_null())
        return std::optional<std::string>{};
    if (value.is_string() && is_start(value.get_ref<const std::string &>()))
        return std::optional<std::string>{value.get<std::string>()};
    return std::nullopt;
}

std::string_view start_error() {
    return tr("start_param: 1–64 символа A-Z a-z 0-9 _ -");
}

std::optional<sandbox::Button> shown(const FooterButton &b) {
    if (!b.visible)
        return std::nullopt;
    return sandbox::Button{b.text, b.enabled, b.progress};
}

outcome::Done footer_button(Host &host, FooterButton &b, const Json &params) {
    if (const auto &text = member(params, "text"); text.is_string())
        b.text = std::string(utf8::first(text.get_ref<const std::string &>(), kButtonText));
    const auto &enabled = member(params, "enabled");
    b.enabled = enabled.is_boolean() ? enabled.get<bool>() : true;
    const auto &progress = member(params, "progress");
    b.progress = progress.is_boolean() ? progress.get<bool>() : false;
    const auto &visible = member(params, "visible");
    b.visible = (!visible.is_boolean() || visible.get<bool>()) && !b.text.empty();
    return done({action::Buttons{shown(host.main), shown(host.secondary)}}, std::nullopt);
}

Outcome card(std::uint64_t id, const Json &params) {
    Card out;
    const auto text_error = [&] {
        return refuse(
            id, "unsupported",
            wemb::i18n::fill(tr("text: одна строка до {CARD_TEXT} символов"), {{"CARD_TEXT", kCardText}}));
    };
    if (const auto &text = member(params, "text"); !text.is_null()) {
        if (!text.is_string())
            return text_error();
        const auto stripped = wemb_base::trim(text.get_ref<const std::string &>());
        if (stripped.empty() || utf8::length(stripped) > kCardText)
            return text_error();
        for (std::size_t at = 0; at < stripped.size();) {
            const auto cp = utf8::next(stripped, at);
            if (is_control(cp.value))
                return text_error();
            at += cp.size;
        }
        out.text = std::string(stripped);
    }
    const auto turn_error = [&] {
        return refuse(
            id, "unsupported",
            wemb::i18n::fill(tr("turn: \"others\" или до {CARD_TURN} ID"), {{"CARD_TURN", kCardTurn}}));
    };
    if (const auto &turn = member(params, "turn"); turn.is_string()) {
        if (turn.get_ref<const std::string &>() != "others")
            return turn_error();
        out.turn_others = true;
    } else if (turn.is_array()) {
        if (turn.size() > kCardTurn)
            return turn_error();
        for (const auto &id_value : turn) {
            if (!id_value.is_string())
                return turn_error();
            const auto &text = id_value.get_ref<const std::string &>();
            if (text.empty() || text.size() > 64)
                return turn_error();
            if (std::find(out.turn.begin(), out.turn.end(), text) == out.turn.end())
                out.turn.push_back(text);
        }
    } else if (!turn.is_null()) {
        return turn_error();
    }
    return outcome::Card{id, std::move(out)};
}

Json match_operation(std::string_view method, Json &params) {
    Json op = Json::object();
    op["op"] = std::string(method.substr(6));
    const auto &given = member(params, "op_id");
    if (given.is_string() && !given.get_ref<const std::string &>().empty() &&
        given.get_ref<const std::string &>().size() <= 64)
        op["op_id"] = given;
    else
        op["op_id"] = wemb_proto::rules::new_uuid_v4();
    if (params.contains("move"))
        op["move"] = std::move(params["move"]);
    if (params.contains("options"))
        op["options"] = std::move(params["options"]);
    return op;
}

// Reads only as far as a request's id, which it keeps: the id is a member of the outermost object.
class IdReader {
public:
    std::optional<std::uint64_t> id;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t n) {
        return n >= 0 ? unsigned_id(static_cast<std::uint64_t>(n)) : value();
    }
    bool number_unsigned(Json::number_unsigned_t n) { return unsigned_id(n); }
    bool number_float(Json::number_float_t, const Json::string_t &) { return value(); }
    bool string(Json::string_t &) { return value(); }
    bool binary(Json::binary_t &) { return value(); }
    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) { return open() && depth_ > 1; }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t &key) {
        is_id_ = depth_ == 1 && key == "id";
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool unsigned_id(std::uint64_t n) {
        if (std::exchange(is_id_, false)) {
            id = n;
            return false; // found: nothing more is read
        }
        return true;
    }
    // A value of the id other than a number ends the search.
    bool value() { return !std::exchange(is_id_, false); }
    bool open() {
        ++depth_;
        return value();
    }
    bool close() {
        --depth_;
        return depth_ > 0;
    }

    int depth_ = 0;
    bool is_id_ = false;
};

} // namespace

std::optional<std::uint64_t> request_id(std::string_view text) {
    IdReader reader;
    (void)Json::sax_parse(text.substr(0, kIdBytes), &reader);
    return reader.id;
}

std::optional<Request> read_request(std::string_view text) {
    if (text.size() > kRequestBytes)
        return std::nullopt;
    auto read = read_json(text, kPageLevels);
    if (!read || !read->is_object())
        return std::nullopt;
    Json &json = *read;
    const auto &brask = member(json, "brask");
    if (!brask.is_number_integer() || brask.get<std::int64_t>() != 1)
        return std::nullopt;
    const auto &id = member(json, "id");
    if (!id.is_number_integer() || (!id.is_number_unsigned() && id.get<std::int64_t>() < 0))
        return std::nullopt;
    const auto &method = member(json, "method");
    if (!method.is_string())
        return std::nullopt;
    Request out{id.get<std::uint64_t>(),
                std::string(utf8::first(method.get_ref<const std::string &>(), kMethodChars)),
                Json::object()};
    if (const auto params = json.find("params"); params != json.end() && params->is_object())
        out.params = std::move(*params);
    return out;
}

Json Host::answer(std::uint64_t id, Json result) {
    Json out = Json::object();
    out["id"] = id;
    out["result"] = std::move(result);
    return out;
}

Json failure(std::uint64_t id, std::string_view code, std::optional<std::string_view> message) {
    Json error = Json::object();
    error["code"] = std::string(code);
    if (message)
        error["message"] = std::string(*message);
    Json out = Json::object();
    out["id"] = id;
    out["error"] = std::move(error);
    return out;
}

namespace {

std::string compact(const Json &message) {
    try {
        return message.dump();
    } catch (const Json::exception &) {
        return "{}";
    }
}

std::string delivering(const std::string &text) {
    // The compact text as a JSON string literal, in one pass: it holds no control character (dump
    // escapes them), so only quotes and backslashes are escaped.
    std::string script = "(window.braskBridge && window.braskBridge.onmessage) && "
                         "window.braskBridge.onmessage({ data: \"";
    // Sized exactly: a text of many quotes would otherwise grow the script past a guess into a second
    // buffer twice its size.
    const auto escapes = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '"' || c == '\\'; }));
    script.reserve(script.size() + text.size() + escapes + 8);
    for (const char c : text) {
        if (c == '"' || c == '\\')
            script += '\\';
        script += c;
    }
    script += "\" });";
    return script;
}

} // namespace

std::string deliver(const Json &message) {
    return delivering(compact(message));
}

bool is_start(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::tuple<sandbox::Popup, std::vector<std::string>, std::string> popup(const Json &params) {
    struct Entry {
        std::string id;
        sandbox::PopupButton button;
    };
    std::vector<Entry> entries;
    if (const auto &buttons = member(params, "buttons"); buttons.is_array()) {
        for (const auto &b : buttons) {
            if (!b.is_object())
                continue;
            if (entries.size() == kPopupButtons)
                break;
            Entry e;
            const auto &type = member(b, "type");
            e.button.kind = type.is_string() ? type.get<std::string>() : "default";
            const auto &text = member(b, "text");
            if (text.is_string() &&
                !all_white(utf8::first(text.get_ref<const std::string &>(), kPopupButtonText)))
                e.button.text =
                    std::string(utf8::first(text.get_ref<const std::string &>(), kPopupButtonText));
            else
                e.button.text = std::string(e.button.kind == "cancel" ? tr("Отмена") : tr("ОК"));
            const auto &id = member(b, "id");
            if (id.is_string())
                e.id = std::string(utf8::first(id.get_ref<const std::string &>(), kPopupButtonId));
            entries.push_back(std::move(e));
        }
    }
    if (entries.empty())
        entries.push_back(Entry{"ok", {std::string(tr("ОК")), "default"}});
    std::string closed;
    if (const auto cancel = std::find_if(entries.begin(), entries.end(),
                                         [](const Entry &e) { return e.button.kind == "cancel"; });
        cancel != entries.end()) {
        closed = cancel->id;
        std::rotate(cancel, cancel + 1, entries.end());
    }
    sandbox::Popup out;
    if (const auto &message = member(params, "message"); message.is_string())
        out.message = std::string(utf8::first(message.get_ref<const std::string &>(), kPopupMessage));
    std::vector<std::string> ids;
    for (auto &e : entries) {
        out.buttons.push_back(std::move(e.button));
        ids.push_back(std::move(e.id));
    }
    return {std::move(out), std::move(ids), std::move(closed)};
}

Outcome Host::handle(std::uint64_t id, std::string_view method, Json params,
                     std::chrono::steady_clock::time_point now) {
    if (method == "bridge.hello")
        return done({}, std::nullopt);
    if (method == "app.ready")
        return done({action::Ready{}}, answer(id, true));
    if (method == "app.close")
        return done({action::Close{}}, answer(id, true));
    if (method == "app.supports") {
        const auto &name = member(params, "name");
        const bool known = name.is_string() &&
                           std::find(kMethods.begin(), kMethods.end(), name.get_ref<const std::string &>()) !=
                               kMethods.end();
        return done({}, answer(id, known));
    }
    if (method == "ui.theme") {
        Json colors = Json::object();
        colors["accent"] = colours.accent;
        colors["background"] = colours.background;
        colors["surface"] = colours.surface;
        colors["text"] = colours.text;
        colors["muted"] = colours.muted;
        Json theme = Json::object();
        theme["scheme"] = dark ? "dark" : "light";
        theme["colors"] = std::move(colors);
        return done({}, answer(id, std::move(theme)));
    }
    if (method == "ui.mainButton" || method == "ui.secondaryButton") {
        auto out = footer_button(*this, method == "ui.mainButton" ? main : secondary, params);
        out.reply = answer(id, true);
        return out;
    }
    if (method == "ui.safeArea")
        return done({}, answer(id, Json{{"top", 0}, {"bottom", 0}, {"left", 0}, {"right", 0}}));
    if (method == "ui.toast") {
        const auto &text = member(params, "text");
        std::string shown = text.is_string()
                                ? std::string(utf8::first(text.get_ref<const std::string &>(), kToastText))
                                : std::string();
        return done({action::Toast{std::move(shown)}}, answer(id, true));
    }
    if (method == "ui.popup") {
        if (popup)
            return refuse(id, "rate_limited", tr("Окно уже открыто."));
        auto [shown, ids, closed] = bridge::popup(params);
        popup = PendingPopup{id, std::move(ids), std::move(closed)};
        return done({action::Popup{std::move(shown)}}, std::nullopt);
    }
    if (method == "user.get") {
        // The page speaks the interface's language, as the apps service is told it.
        const std::string locale(wemb::i18n::NOW.load().code());
        return done({}, answer(id, Json{{"id", user}, {"locale", locale}}));
    }
    if (method == "context.get")
        return done({}, answer(id, Json{{"kind", kind}, {"preview", false}}));
    if (method == "context.present") {
        Json ids = Json::array();
        for (const auto &p : present.empty() ? std::vector<std::string>{user} : present)
            ids.push_back(p);
        return done({}, answer(id, Json{{"ids", std::move(ids)}}));
    }
    if (method == "context.members" || method == "context.names") {
        if (!members)
            return refuse(id, "forbidden",
                          tr("Участники чата — только приложению в чате с разрешением chat.members"));
        if (method == "context.members") {
            const auto &cursor = member(params, "cursor");
            if (cursor.is_null())
                return outcome::People{id, people::Members{}};
            if (cursor.is_string() && cursor.get_ref<const std::string &>().size() <= kCursorBytes)
                return outcome::People{id, people::Members{cursor.get<std::string>()}};
            return refuse(id, "unsupported", "cursor");
        }
        const auto &ids = member(params, "ids");
        if (!ids.is_array() || ids.size() > kNames ||
            !std::all_of(ids.begin(), ids.end(), [](const Json &v) { return v.is_string(); }))
            return refuse(id, "unsupported", "ids");
        return outcome::People{id, people::Names{ids.get<std::vector<std::string>>()}};
    }
    if (method == "clipboard.writeText") {
        const auto &text = member(params, "text");
        if (!text.is_string())
            return refuse(id, "unsupported", "text is required");
        if (utf8::length(text.get_ref<const std::string &>()) > kClipboardText)
            return refuse(id, "too_large");
        const bool recent = last_input && now - *last_input <= kRecentInput;
        return done({action::Copy{text.get<std::string>(), !recent}}, answer(id, true));
    }
    if (method == "diagnostics.error")
        return done({}, answer(id, true));
    if (method == "links.openApp") {
        const auto &app = member(params, "app");
        if (!app.is_string() || !is_start(app.get_ref<const std::string &>()))
            return refuse(id, "unsupported", tr("app: ID приложения"));
        const auto start = start_param(params);
        if (!start)
            return refuse(id, "unsupported", start_error());
        return outcome::OpenApp{id, app.get<std::string>(), *start};
    }
    if (method == "share.toChat") {
        const auto start = start_param(params);
        if (!start)
            return refuse(id, "unsupported", start_error());
        return outcome::Share{id, *start};
    }
    if (method == "card.set")
        return card(id, params);
    if (method == "match.get")
        return outcome::Match{id, std::nullopt};
    if (method == "match.sit" || method == "match.stand" || method == "match.start" ||
        method == "match.move" || method == "match.leave" || method == "match.again")
        return outcome::Match{id, match_operation(method, params)};
    if (method == "storage.snapshot")
        return outcome::Storage{id, outcome::Snapshot{}};
    if (method == "storage.write")
        return outcome::Storage{id, outcome::Write{std::move(params)}};
    if (method == "storage.private.set") {
        Json write = Json::object();
        write["op"] = "private.set";
        write["items"] = params.contains("items") ? std::move(params["items"]) : Json();
        return outcome::Storage{id, outcome::Private{std::move(write)}};
    }
    return refuse(id, "unsupported");
}

namespace {
// `give` takes each change numbered above `after`, in order; the highest number among them.
template <class Changes, class Give> std::int64_t newer(Changes &changes, std::int64_t after, Give give) {
    std::int64_t top = after;
    for (auto &change : changes) {
        if (!change.is_object())
            continue;
        const auto number = signed_integer(member(change, "seq"));
        if (!number || *number <= after)
            continue;
        top = std::max(top, *number);
        give(change);
    }
    return top;
}
} // namespace

std::optional<Action> Host::heard(const std::vector<Json> &changes) {
    std::vector<Json> kept;
    const std::int64_t top = newer(changes, seq, [&](const Json &c) { kept.push_back(c); });
    if (kept.empty())
        return std::nullopt;
    seq = top;
    return action::Changed{std::move(kept)};
}

std::optional<ChangesScript> changes_script(std::vector<Json> changes, std::int64_t after) {
    Json list = Json::array();
    const std::int64_t top = newer(changes, after, [&](Json &c) { list.push_back(std::move(c)); });
    if (list.empty())
        return std::nullopt;
    Json data = Json::object();
    data["changes"] = std::move(list);
    Json event = Json::object();
    event["event"] = "storage.changed";
    event["data"] = std::move(data);
    // The changes are held once as a tree, then once as text: never both beside the script.
    const std::string text = compact(event);
    event = Json();
    return ChangesScript{top, delivering(text)};
}

bool Host::match_newer(const Json &state) {
    const auto &id_value = member(state, "id");
    const std::optional<std::string> id =
        id_value.is_string() ? std::optional<std::string>(id_value.get<std::string>()) : std::nullopt;
    const auto number = signed_integer(member(state, "seq"));
    if (id && !number)
        return true;
    if (id) {
        if (match_id == id && *number < match_seq)
            return false;
        match_id = id;
        match_seq = *number;
        return true;
    }
    if (!number) {
        if (state.is_null()) {
            match_id.reset();
            match_seq = -1;
        }
        return true;
    }
    if (!match_id && *number < match_seq)
        return false;
    match_id.reset();
    match_seq = *number;
    return true;
}

std::string page_script(const Json &seed) {
    constexpr std::string_view kPlaceholder = "/*BRASK_SEED*/{}";
    std::string script(wemb_apps_sandbox::embedded::page_script());
    // Read by JSON.parse, not as an object literal, where a key "__proto__" would set the prototype and
    // be lost. Saved values are the app's own text: a "<" in them must not be able to close the script
    // element.
    std::string literal;
    for (const char c : Json(seed.dump()).dump())
        if (c == '<')
            literal += "\\u003c";
        else
            literal += c;
    if (const auto at = script.find(kPlaceholder); at != std::string::npos)
        script.replace(at, kPlaceholder.size(), "JSON.parse(" + literal + ")");
    return script;
}

} // namespace wemb::apps::bridge
