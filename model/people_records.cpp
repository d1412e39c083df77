/*
 * Reads the account service's JSON into plain records and holds the rules for user names. Small
 * helpers look up a member and check its type, answering with an empty value where it is missing
 * or of the wrong type, so the readers above them need no exceptions for malformed replies. A
 * record fails to read only when a member it cannot do without is missing; in lists such entries
 * are skipped and the rest kept.
 */
#include "model/people_records.hpp"

#include "base/text.hpp"
#include "model/session_i18n.hpp"

#include <limits>

namespace wemb::people {

using model_text::qstr;
using model_text::tr;

namespace {

// The returned pointer refers into the given document and is valid only as long as that document
// is alive and unchanged.
const Json *member(const Json &object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> string(const Json &object, std::string_view key) {
    const Json *m = member(object, key);
    if (!m || !m->is_string())
        return std::nullopt;
    return qstr(m->get_ref<const std::string &>());
}

// Treats an empty string like a missing one, so callers have a single case for "not given".
std::optional<QString> non_empty(const Json &object, std::string_view key) {
    auto s = string(object, key);
    if (!s || s->isEmpty())
        return std::nullopt;
    return s;
}

// A JSON integer that fits a signed 64-bit number; floats and larger numbers count as missing.
std::optional<std::int64_t> integer(const Json &object, std::string_view key) {
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    // The unsigned test must come first, because is_number_integer() is true for unsigned values
    // too. 9223372036854775808, one above the signed maximum, would otherwise turn into a negative
    // number.
    if (m->is_number_unsigned()) {
        auto u = m->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (m->is_number_integer())
        return m->get<std::int64_t>();
    return std::nullopt;
}

// Only a real JSON true counts; 1 or "true" gives false.
bool flag(const Json &object, std::string_view key) {
    const Json *m = member(object, key);
    return m && m->is_boolean() && m->get<bool>();
}

QList<Someone> people_of(const Json &document, std::string_view key) {
    QList<Someone> out;
    const Json *list = member(document, key);
    if (!list || !list->is_array())
        return out;
    for (const auto &entry : *list) {
        auto id = string(entry, "id");
        auto name = string(entry, "name");
        // An entry needs both id and name, though either may be an empty string; the username is
        // optional.
        if (!id || !name)
            continue;
        out.push_back(Someone{*id, *name, non_empty(entry, "username")});
    }
    return out;
}

} // namespace

// Two levels are read: id and full name from the "user" object, the email and password flag from
// the document around it. The id and full name are required.
std::optional<AccountInfo> AccountInfo::read(const Json &document) {
    const Json *user = member(document, "user");
    if (!user || !user->is_object())
        return std::nullopt;
    const Json *id = member(*user, "id");
    if (!id)
        return std::nullopt;
    auto full_name = string(*user, "full_name");
    if (!full_name)
        return std::nullopt;
    AccountInfo info;
    // An id that is not a string is kept as its JSON text, so the number 42 becomes "42".
    info.id = id->is_string() ? qstr(id->get_ref<const std::string &>())
                              : qstr(id->dump(-1, ' ', false, Json::error_handler_t::replace));
    info.full_name = *full_name;
    info.email = non_empty(document, "email");
    info.has_password = flag(document, "has_password");
    return info;
}

// Never fails: a missing code becomes an empty string and missing lists become empty lists, so
// even a reply that is not an object gives a usable record.
Friendship Friendship::read(const Json &document) {
    Friendship f;
    f.code = string(document, "code").value_or(QString());
    f.username = non_empty(document, "username");
    f.username_change_at = integer(document, "username_change_at");
    f.friends = people_of(document, "friends");
    f.incoming = people_of(document, "incoming");
    f.outgoing = people_of(document, "outgoing");
    return f;
}

namespace {

// The comparison is exact and case-sensitive; a missing or unfamiliar word gives Unknown, so the
// device is still listed.
LoginMethod method_of(const Json &value) {
    const auto word = non_empty(value, "login_method");
    if (!word)
        return LoginMethod::Unknown;
    const std::pair<const char *, LoginMethod> words[] = {{"email", LoginMethod::Email},
                                                          {"ulmora", LoginMethod::Ulmora},
                                                          {"import", LoginMethod::Import},
                                                          {"device", LoginMethod::Device}};
    for (const auto &[name, method] : words)
        if (*word == QLatin1String(name))
            return method;
    return LoginMethod::Unknown;
}

} // namespace

// Only a non-empty id is required. A missing time of last use becomes 0, which callers cannot tell
// from a real 0.
std::optional<Device> Device::read(const Json &value) {
    auto id = non_empty(value, "id");
    if (!id)
        return std::nullopt;
    Device d;
    d.id = *id;
    d.current = flag(value, "current");
    d.login_method = method_of(value);
    d.platform = non_empty(value, "platform");
    d.app_version = non_empty(value, "app_version");
    d.os_version = non_empty(value, "os_version");
    d.device_name = non_empty(value, "device_name");
    d.location_city = non_empty(value, "location_city");
    d.last_used_at = integer(value, "last_used_at").value_or(0);
    return d;
}

// The device's own name wins; otherwise the platform picks the title. An unlisted or missing
// platform gets the general word for a device.
QString Device::title() const {
    if (device_name)
        return *device_name;
    const QString p = platform.value_or(QString());
    if (p == QLatin1String("android"))
        return QStringLiteral("Android");
    if (p == QLatin1String("ios"))
        return QStringLiteral("iPhone");
    if (p == QLatin1String("web"))
        return qstr(tr("Браузер"));
    if (p == QLatin1String("windows") || p == QLatin1String("macos") || p == QLatin1String("linux") ||
        p == QLatin1String("cli"))
        return qstr(tr("Компьютер"));
    return qstr(tr("Устройство"));
}

QList<Device> devices(const Json &document) {
    QList<Device> out;
    const Json *sessions = member(document, "sessions");
    if (!sessions || !sessions->is_array())
        return out;
    for (const auto &entry : *sessions)
        if (auto d = Device::read(entry))
            out.push_back(std::move(*d));
    return out;
}

// Brings typed text to the form that is sent: " @@Anna " becomes "anna", and a lone "@" becomes
// empty. The local byte array must outlive rest, which is a view into it.
QString handle(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::string_view rest = wemb_base::trim(std::string_view(bytes.constData(), bytes.size()));
    while (rest.starts_with('@'))
        rest.remove_prefix(1);
    return qstr(rest).toLower();
}

// Returns the text to show, or none when the name is acceptable. Capitals are refused, so a typed
// name should pass through handle() first.
std::optional<QString> problem(std::string_view name) {
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length test stands first, so front() and back() are not reached for an empty name.
    bool form = name.size() >= 4 && name.size() <= 20 && lower(name.front()) && name.back() != '_' &&
                name.find("__") == std::string_view::npos;
    for (char c : name)
        form = form && (lower(c) || digit(c) || c == '_');
    if (!form)
        return qstr(tr("Имя: 4–20 символов, латинские буквы, цифры и «_», начинается с буквы."));
    // A name of exactly 12 characters, all hexadecimal digits, is refused although its form is
    // right: "deadbeef0123" fails, while "deadbeef012" with 11 passes.
    bool hex = name.size() == 12;
    for (char c : name)
        hex = hex && (digit(c) || (c >= 'a' && c <= 'f'));
    if (hex)
        return qstr(tr("Это имя недоступно. Выберите другое."));
    return std::nullopt;
}

} // namespace wemb::people
