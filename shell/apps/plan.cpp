#include "shell/apps/plan.hpp"

#include "apps-sandbox/json.hpp"
#include "text/i18n.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace wemb::shell::app_window {

namespace {

using wemb::i18n::tr;

std::string text_or(const Json &value, std::string fallback) {
    return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
}

} // namespace

wemb_apps_sandbox::Bytes Files::file(std::string_view path) const {
    const auto it = files.find(path);
    return it == files.end() ? nullptr : it->second;
}

std::expected<Prepared, Refusal> offline_prepared(apps::demo::DemoApps &demo, std::string_view app,
                                                  std::optional<std::int64_t> message) {
    if (app != apps::demo::kAppId)
        return std::unexpected(Refusal{std::string(tr("Приложение недоступно.")), "not_found"});
    const std::string context = "chat-" + std::to_string(message.value_or(-1));
    demo.open(context);
    Prepared p;
    const Json &manifest = demo.manifest();
    p.name = text_or(apps::member(manifest, "name"), std::string(tr("Приложение")));
    const Json &colours = apps::member(manifest, "background_color");
    p.background.light = text_or(apps::member(colours, "light"), "#FFFFFF");
    p.background.dark = text_or(apps::member(colours, "dark"), "#000000");
    p.app = std::string(app);
    p.context = context;
    p.kind = message ? "chat" : "personal";
    p.user = std::string(apps::demo::kSelf);
    p.token = "demo";
    const auto snapshot = demo.snapshot(context);
    const Json empty = Json::object();
    const Json &shot = snapshot ? *snapshot : empty;
    p.private_items = apps::member(shot, "private");
    p.seq = apps::signed_integer(apps::member(shot, "seq")).value_or(0);
    auto files = std::make_shared<Files>();
    for (auto &[path, bytes] : apps::demo::DemoApps::files())
        files->files[path] = std::make_shared<const std::string>(std::move(bytes));
    p.files = std::move(files);
    p.version = 1;
    p.members = true;
    return p;
}

std::string css(const QColor &colour) {
    // Hue, saturation and lightness to red, green and blue, each rounded from 0..1 to 0..255.
    const QColor rgb = colour.toRgb();
    char out[8];
    const auto r = channel(static_cast<float>(rgb.redF())), g = channel(static_cast<float>(rgb.greenF())),
               b = channel(static_cast<float>(rgb.blueF()));
    std::snprintf(out, sizeof out, "#%02X%02X%02X", r, g, b);
    return out;
}

bool dark(const theme::Palette &palette) {
    return palette.text.lightnessF() > 0.5;
}

std::optional<std::array<std::uint8_t, 3>> rgb_of(std::string_view text) {
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    auto digits = text.substr(1);
    // An unsigned parse takes a leading "+" too.
    if (digits.front() == '+')
        digits.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(value >> 16),
                                       static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value)};
}

Look look(const theme::Palette &palette, const Prepared &prepared) {
    Look l;
    l.dark = dark(palette);
    const auto chosen = rgb_of(l.dark ? prepared.background.dark : prepared.background.light);
    const QColor fallback = palette.background.toRgb();
    l.background = chosen.value_or(std::array<std::uint8_t, 3>{
        channel(static_cast<float>(fallback.redF())), channel(static_cast<float>(fallback.greenF())),
        channel(static_cast<float>(fallback.blueF()))});
    char background[8];
    std::snprintf(background, sizeof background, "#%02X%02X%02X", l.background[0], l.background[1],
                  l.background[2]);
    l.colours = {background,           css(palette.accent), css(palette.on_accent),
                 css(palette.surface), css(palette.accent), css(palette.text)};
    l.host = {css(palette.accent), css(palette.background), css(palette.surface), css(palette.text),
              css(palette.text_secondary)};
    return l;
}

Json seed(const Prepared &prepared) {
    Json launch = Json::object();
    launch["app"] = prepared.app;
    launch["context"] = prepared.kind;
    launch["version"] = prepared.version;
    launch["user"] = prepared.user;
    // The page's own language stays Russian, as the apps expect.
    launch["lang"] = "ru";
    if (prepared.token)
        launch["token"] = *prepared.token;
    Json out = Json::object();
    out["launch"] = std::move(launch);
    out["private"] = prepared.private_items;
    return out;
}

std::vector<sandbox::MenuItem> menu(bool link) {
    std::vector<sandbox::MenuItem> items;
    if (link)
        items.push_back({std::string(tr("Скопировать ссылку")), {}, item::kCopyLink});
    items.push_back({std::string(tr("Перезапустить")), {}, item::kRestart});
    sandbox::MenuItem report{std::string(tr("Пожаловаться")), {}, item::kReport};
    for (const auto &reason : kReasons)
        report.children.push_back({std::string(tr(reason.label)), {}, reason.id});
    items.push_back(std::move(report));
    items.push_back({std::string(tr("Удалить мои данные")), {}, item::kErase});
    return items;
}

sandbox::Spec spec(const Prepared &prepared, const Look &look) {
    sandbox::Spec s;
    s.title = prepared.name;
    s.package = prepared.files;
    s.script = apps::bridge::page_script(seed(prepared));
    s.colours = look.colours;
    s.menu = menu(prepared.link.has_value());
    s.theme = look.dark ? sandbox::Theme::Dark : sandbox::Theme::Light;
    s.background = look.background;
    return s;
}

apps::bridge::Host host(const Prepared &prepared, const Look &look, bool chat) {
    apps::bridge::Host h;
    h.context = prepared.context;
    h.user = prepared.user;
    h.kind = prepared.kind;
    h.colours = look.host;
    h.dark = look.dark;
    h.seq = prepared.seq;
    h.members = prepared.kind == "chat" && chat && prepared.members;
    return h;
}

std::string offline_person(std::string_view account) {
    std::string id = "demo-";
    std::size_t kept = 0;
    for (const char c : account) {
        const bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!(ascii_alnum || c == '-'))
            continue;
        if (++kept > 48)
            break;
        id += c;
    }
    return id;
}

std::vector<std::string> unknown_accounts(const std::vector<store::AppMember> &members, const Known &known) {
    std::vector<std::string> out;
    for (const auto &m : members)
        if (!m.me && m.mobile_account_id) {
            std::string account = m.mobile_account_id->toStdString();
            if (!known.ids.contains(account))
                out.push_back(std::move(account));
        }
    return out;
}

std::vector<Json> entries(const std::vector<store::AppMember> &members, Known &known, const std::string &me,
                          const std::string &me_name) {
    std::vector<Json> out;
    for (const auto &m : members) {
        std::string id, name;
        if (m.me) {
            id = me;
            name = me_name;
        } else if (m.mobile_account_id) {
            const auto it = known.ids.find(m.mobile_account_id->toStdString());
            if (it == known.ids.end())
                continue;
            id = it->second;
            name = m.name.toStdString();
        } else {
            continue;
        }
        known.names[id] = name;
        Json entry = Json::object();
        entry["id"] = id;
        entry["name"] = name;
        out.push_back(std::move(entry));
    }
    return out;
}

Json names_of(const std::vector<std::string> &ids, const Known &known) {
    Json names = Json::object();
    for (const auto &id : ids)
        if (const auto it = known.names.find(id); it != known.names.end() && !names.contains(id))
            names[id] = it->second;
    Json out = Json::object();
    out["names"] = std::move(names);
    return out;
}

bool names_need_page(const std::vector<std::string> &ids, const Known &known, int pages) {
    if (known.done || ids.empty() || pages >= 40)
        return false;
    return std::any_of(ids.begin(), ids.end(),
                       [&](const std::string &id) { return !known.names.contains(id); });
}

sandbox::Popup titled(sandbox::Popup popup, const std::string &name) {
    popup.title = name;
    return popup;
}

void erase_own(apps::demo::Context &context) {
    const std::string self(apps::demo::kSelf);
    context.private_items = Json::object();
    for (auto &[name, values] : context.slots)
        values.erase(self);
    for (auto &[name, keys] : context.counters)
        for (auto it = keys.begin(); it != keys.end();) {
            it->second.erase(self);
            it = it->second.empty() ? keys.erase(it) : std::next(it);
        }
    for (auto &[name, log] : context.logs)
        for (auto &entry : log)
            if (entry.user == self) {
                entry.value = nullptr;
                entry.retracted = true;
            }
    context.seq += 1;
    Json change = Json::object();
    change["seq"] = context.seq;
    change["op"] = "reset";
    context.changes.push_back(std::move(change));
}

} // namespace wemb::shell::app_window
