/*
 * Keeps the user's settings as one JSON file and as one live record that announces its changes.
 * `load` reads the file through `parse`, and `to_json` writes it back; both walk the same field
 * list in `each_field`, with overloaded `read` and `value` functions choosing the form for each
 * type. `Global::change` edits a copy of the live record, hands it to a shared `Saver` that writes
 * it on the thread pool, and then emits `changed`. The rest keeps values within their permitted
 * choices and translates between key names and numeric key codes.
 */
#include "model/settings.hpp"
#include "base/files.hpp"
#include "base/handed.hpp"
#include "base/log.hpp"

#include "base/utf8.hpp"
#include "text/i18n.hpp"
#include "update/files.hpp"
#include "update/json.hpp"

#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace wemb::settings {

namespace {

namespace fs = std::filesystem;
using Json = wemb_update::json::Json;

// Nesting beyond this is no settings file.
constexpr std::size_t kDepth = 128;

// The members of one shortcut object, for the duplicate check in `distinct`. The Hotkey reader
// below spells out the same four names, so the two must change together.
constexpr std::string_view kHotkeyKeys[] = {"control", "shift", "alt", "key"};

// The record's keys, in the file's order.
constexpr std::string_view kKeys[] = {
    "look",
    "language",
    "text",
    "notifications",
    "previews",
    "tray",
    "recent_stickers",
    "recent_emoji",
    "microphone",
    "speakers",
    "camera",
    "camera_height",
    "noise_suppression",
    "echo_cancellation",
    "auto_gain",
    "push_to_talk",
    "talk_key",
    "talk_release",
    "sensitivity",
    "share_height",
    "share_fps",
    "share_self",
    "volumes",
    "shortcuts",
    "sound_people",
    "sound_microphone",
    "sound_ringing",
    "mute_key",
    "deafen_key",
    "pip_corner",
    "stream_volumes",
    "media_limit",
    "media_keep_days",
};

template <std::size_t N> bool listed(const std::string_view (&names)[N], std::string_view name) {
    for (auto n : names)
        if (n == name)
            return true;
    return false;
}

// A known key given twice is an error, in the record and in its two shortcuts.
bool distinct(std::span<const std::string> path, std::string_view key) {
    // An empty `path` means the top-level record; one element names the object the key sits in.
    // Elsewhere, for instance among the people in "volumes", the answer is false and no uniqueness
    // is asked for.
    if (path.empty())
        return listed(kKeys, key);
    if (path.size() == 1 && (path[0] == "mute_key" || path[0] == "deafen_key"))
        return listed(kHotkeyKeys, key);
    return false;
}

// Each reader fills its target from a JSON value of the right type, or answers false.
bool read(const Json &v, bool &out) {
    if (!v.is_boolean())
        return false;
    out = v.get<bool>();
    return true;
}

// `bool` also counts as an unsigned type, but the plain `bool` overload above wins over a
// template, so a switch written as 1 is refused. The `value` overloads for writing rely on the
// same preference.
template <class T>
requires std::is_unsigned_v<T>
bool read(const Json &v, T &out) {
    if (!v.is_number_unsigned())
        return false;
    auto n = v.get<std::uint64_t>();
    // Checked before the cast, which would otherwise wrap silently: 4294967296 read into a 32-bit
    // field would become 0 instead of failing.
    if (n > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(n);
    return true;
}

bool read(const Json &v, float &out) {
    // Any JSON number will do, so a hand-written 1 is accepted as well as 1.0.
    if (!v.is_number())
        return false;
    out = static_cast<float>(v.get<double>());
    return true;
}

bool read(const Json &v, std::string &out) {
    if (!v.is_string())
        return false;
    out = v.get<std::string>();
    return true;
}

bool read(const Json &v, wemb::i18n::Lang &out) {
    if (!v.is_string())
        return false;
    auto lang = wemb::i18n::Lang::parse(v.get_ref<const std::string &>());
    if (!lang)
        return false;
    out = *lang;
    return true;
}

// An explicit null empties the target, whereas a key that is missing never gets here and keeps its
// default (see `take`). `value` writes an empty optional as null, so the two agree.
template <class T> bool read(const Json &v, std::optional<T> &out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    T value{};
    if (!read(v, value))
        return false;
    out = std::move(value);
    return true;
}

bool read(const Json &v, std::vector<std::string> &out) {
    if (!v.is_array())
        return false;
    // Collected in a local list first, so an element of the wrong type leaves `out` as it was. The
    // map reader below does the same.
    std::vector<std::string> list;
    for (const auto &item : v) {
        if (!item.is_string())
            return false;
        list.push_back(item.get<std::string>());
    }
    out = std::move(list);
    return true;
}

bool read(const Json &v, std::map<std::string, float> &out) {
    if (!v.is_object())
        return false;
    std::map<std::string, float> map;
    for (auto it = v.begin(); it != v.end(); ++it) {
        float f = 0;
        if (!read(it.value(), f))
            return false;
        map[it.key()] = f;
    }
    out = std::move(map);
    return true;
}

bool read(const Json &v, Look &out) {
    if (!v.is_string())
        return false;
    const auto &s = v.get_ref<const std::string &>();
    if (s == "dark")
        out = Look::Dark;
    else if (s == "light")
        out = Look::Light;
    else if (s == "system")
        out = Look::System;
    else
        return false;
    return true;
}

// A shortcut is all or nothing: all four members must be present with the right type. Unlike a
// missing top-level key, a missing member here fails the whole record.
bool read(const Json &v, Hotkey &out) {
    if (!v.is_object())
        return false;
    Hotkey h;
    auto field = [&](std::string_view key, auto &into) {
        const Json *m = wemb_update::json::member(v, key);
        return m && read(*m, into);
    };
    if (!field("control", h.control) || !field("shift", h.shift) || !field("alt", h.alt) ||
        !field("key", h.key))
        return false;
    out = h;
    return true;
}

// An absent key is fine and leaves the default in `into`, so a file without a newer key still
// loads; a present value of the wrong type is an error. This template stands below the readers
// because unqualified lookup finds overloads for built-in and standard types only if they are
// declared earlier.
template <class T> bool take(const Json &record, std::string_view key, T &into) {
    const Json *v = wemb_update::json::member(record, key);
    return !v || read(*v, into);
}

// Writing: each value as it stands in the file at nesting level `level`.
std::string quoted(const std::string &text) {
    // Compact output with non-ASCII text left as UTF-8. The `replace` handler puts a replacement
    // character where bytes are not valid UTF-8; the default handler would throw in the middle of
    // a save.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string indent(int level) {
    return std::string(static_cast<std::size_t>(level) * 2, ' ');
}

// The shortest text that reads back as the same single-precision value, with a fraction part for
// whole numbers ("1.0") and an exponent only for very large or small ones ("1e30", "1.5e-7").
std::string number(float value) {
    if (!std::isfinite(value))
        return "null";
    std::string out = std::signbit(value) ? "-" : "";
    if (value == 0)
        return out + "0.0";
    char buf[64];
    // Without a precision argument `to_chars` gives the shortest digits that round-trip for a
    // float. The sign is already in `out`, hence `fabs`. The text looks like "1.5e+02" and is
    // taken apart below into the digits "15" and the exponent 2.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    auto e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exp_text = s.substr(e + 1);
    // `from_chars` does not accept a leading plus sign, so it has to go first.
    if (!exp_text.empty() && exp_text.front() == '+')
        exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1; // 10^(kk-1) <= value < 10^kk
    // The number of zeros to add after the digits; negative when some digits fall behind the
    // decimal point. For 150 the digits are "15", kk is 3 and k is 1, giving "150.0". For 1.25 kk
    // is 1 and k is -2, so the point goes after the first digit.
    const int k = kk - length;
    if (0 <= k && kk <= 13) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (0 < kk && kk <= 13) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (-6 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string value(bool b, int) {
    return b ? "true" : "false";
}
template <class T>
requires std::is_unsigned_v<T> std::string value(T n, int) {
    return std::to_string(static_cast<std::uint64_t>(n));
}
std::string value(float f, int) {
    return number(f);
}
std::string value(const std::string &s, int) {
    return quoted(s);
}
std::string value(wemb::i18n::Lang language, int) {
    return "\"" + std::string(language.code()) + "\"";
}
template <class T> std::string value(const std::optional<T> &o, int level) {
    return o ? value(*o, level) : "null";
}
std::string value(Look look, int) {
    switch (look) {
    case Look::Light:
        return "\"light\"";
    case Look::System:
        return "\"system\"";
    case Look::Dark:
        break;
    }
    // Dark is returned after the switch, so the function has a result for a value outside the
    // enumeration too.
    return "\"dark\"";
}

// An object or array: "[]" / "{}" when empty, else one element a line, one level deeper.
std::string block(char open, char close, const std::vector<std::string> &elements, int level) {
    // `level` is the depth of the line holding the opening bracket, which the caller has already
    // started. At level 1 the elements are indented by four spaces and the closing bracket by two.
    if (elements.empty())
        return std::string{open, close};
    std::string out(1, open);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        out += '\n';
        out += indent(level + 1);
        out += elements[i];
        if (i + 1 < elements.size())
            out += ',';
    }
    out += '\n';
    out += indent(level);
    out += close;
    return out;
}

std::string value(const std::vector<std::string> &list, int level) {
    std::vector<std::string> elements;
    for (const auto &s : list)
        elements.push_back(quoted(s));
    return block('[', ']', elements, level);
}
std::string value(const std::map<std::string, float> &map, int level) {
    std::vector<std::string> elements;
    for (const auto &[k, v] : map) // std::map orders keys by their bytes
        elements.push_back(quoted(k) + ": " + number(v));
    return block('{', '}', elements, level);
}
std::string value(const Hotkey &h, int level) {
    return block('{', '}',
                 {"\"control\": " + value(h.control, 0), "\"shift\": " + value(h.shift, 0),
                  "\"alt\": " + value(h.alt, 0), "\"key\": " + value(h.key, 0)},
                 level);
}

// Visits every field with its key, in the file's order.
template <class S, class F> void each_field(S &s, F &&f) {
    // The one list of what is stored: a field left out here is neither read nor written. `S` is a
    // plain Settings when parsing and a const one when writing. A new field also needs its key in
    // `kKeys`, or a duplicate of it in the file would go unnoticed.
    f("look", s.look);
    f("language", s.language);
    f("text", s.text);
    f("notifications", s.notifications);
    f("previews", s.previews);
    f("tray", s.tray);
    f("recent_stickers", s.recent_stickers);
    f("recent_emoji", s.recent_emoji);
    f("microphone", s.microphone);
    f("speakers", s.speakers);
    f("camera", s.camera);
    f("camera_height", s.camera_height);
    f("noise_suppression", s.noise_suppression);
    f("echo_cancellation", s.echo_cancellation);
    f("auto_gain", s.auto_gain);
    f("push_to_talk", s.push_to_talk);
    f("talk_key", s.talk_key);
    f("talk_release", s.talk_release);
    f("sensitivity", s.sensitivity);
    f("share_height", s.share_height);
    f("share_fps", s.share_fps);
    f("share_self", s.share_self);
    f("volumes", s.volumes);
    f("shortcuts", s.shortcuts);
    f("sound_people", s.sound_people);
    f("sound_microphone", s.sound_microphone);
    f("sound_ringing", s.sound_ringing);
    f("mute_key", s.mute_key);
    f("deafen_key", s.deafen_key);
    f("pip_corner", s.pip_corner);
    f("stream_volumes", s.stream_volumes);
    f("media_limit", s.media_limit);
    f("media_keep_days", s.media_keep_days);
}

} // namespace

spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb::settings");
    return logger;
}

// Modifiers come in a fixed order, whatever order they were pressed in: control and shift with key
// 77 give "Ctrl+Shift+M".
std::string Hotkey::name() const {
    std::string out;
    if (control)
        out += "Ctrl+";
    if (shift)
        out += "Shift+";
    if (alt)
        out += "Alt+";
    return out + talk_key_name(key);
}

// Empty or relative values of either variable are passed over, so the file never depends on the
// working directory. With neither usable there is no path; `load` then gives the defaults and
// `save` does nothing.
std::optional<fs::path> default_path() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    fs::path base;
    if (config && *config && fs::path(config).is_absolute())
        base = config;
    else if (home && *home && fs::path(home).is_absolute())
        base = fs::path(home) / ".config";
    else
        return std::nullopt;
    return base / "Wemb" / "settings.json";
}

std::optional<Settings> parse(std::string_view bytes) {
    auto doc = wemb_update::json::read(bytes, kDepth, distinct);
    if (!doc || !doc->is_object())
        return std::nullopt;
    Settings s;
    bool ok = true;
    // After the first bad value `ok` stays false and the remaining fields are skipped. The
    // half-filled record is then dropped, so one wrong value rejects the whole file.
    each_field(s, [&](std::string_view key, auto &field) { ok = ok && take(*doc, key, field); });
    if (!ok)
        return std::nullopt;
    return s;
}

Settings load(const std::optional<fs::path> &path) {
    Settings s;
    if (!path)
        return s;
    auto bytes = wemb_base::files::read_file(*path);
    if (bytes)
        if (auto read = parse(*bytes))
            s = std::move(*read);
    // Set last, because taking over the parsed record replaces the whole of `s`, and `path` is not
    // among the stored fields. It is set even when the file was missing or unreadable, so that a
    // later save has somewhere to write.
    s.path = path;
    return s;
}

// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::string to_json(const Settings &settings) {
    std::vector<std::string> members;
    // Members sit at level 1, so the lists and objects inside them indent correctly. The keys are
    // plain literals and need no escaping.
    each_field(settings, [&](std::string_view key, const auto &field) {
        members.push_back("\"" + std::string(key) + "\": " + value(field, 1));
    });
    return block('{', '}', members, 0);
}
#pragma GCC diagnostic pop

// Failures are only logged; the caller gets no result. The folder has to exist before the file can
// be written, so a failure there ends the save.
void Settings::save() const {
    if (!path)
        return;
    auto report = [](const std::error_code &ec) {
        log().error("{} (os error {})", ec.message(), ec.value());
    };
    if (auto made = wemb_base::files::make_private_folder(path->parent_path()); !made) {
        report(made.error());
        return;
    }
    if (auto written = wemb_update::files::replace_file(*path, to_json(*this)); !written)
        report(written.error());
}

float snap_text(float text) {
    if (!std::isfinite(text))
        return kTextScales[0];
    float best = kTextScales[0];
    // The comparison is strict, so a size exactly halfway between two scales goes to the one
    // listed first.
    for (float candidate : kTextScales)
        if (std::fabs(candidate - text) < std::fabs(best - text))
            best = candidate;
    return best;
}

// Values outside the fixed choices are reset rather than rounded: a `media_limit` of 7 GiB becomes
// 0, as does a `media_keep_days` of 5, and a `share_fps` of 45 becomes 30. The language takes
// effect here as well. `light` forces the light look; when false, the look stays as it was.
// `Global::change` repeats only the text and language steps, so an edit must supply permitted
// values for the others.
void normalise(Settings &s, bool light) {
    s.text = snap_text(s.text);
    if (s.share_fps != 60)
        s.share_fps = 30;
    constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
    constexpr std::uint64_t limits[] = {0, GiB, 5 * GiB, 10 * GiB, 20 * GiB, 50 * GiB};
    if (std::find(std::begin(limits), std::end(limits), s.media_limit) == std::end(limits))
        s.media_limit = 0;
    constexpr std::uint32_t days[] = {0, 3, 7, 30};
    if (std::find(std::begin(days), std::end(days), s.media_keep_days) == std::end(days))
        s.media_keep_days = 0;
    wemb::i18n::apply(s.language);
    if (light)
        s.look = Look::Light;
}

// Moves `item` to the front without duplicates: with limit 3, "c" turns a, b, c into c, a, b, and
// "d" turns it into d, a, b. `item` must not refer to an element of `list`, because the erase
// shifts the elements before `item` is inserted.
void remember(std::vector<std::string> &list, const std::string &item, std::size_t limit) {
    std::erase(list, item);
    list.insert(list.begin(), item);
    if (list.size() > limit)
        list.resize(limit);
}

// Letters of either case give the capital's code, so "a" and "A" are both 65. Longer names match
// in lower case only. A lone "`" passes through the first block and is found in the table.
std::optional<std::uint32_t> talk_key(std::string_view name) {
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z')
            return static_cast<std::uint32_t>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return static_cast<std::uint32_t>(c);
    }
    if (name.size() >= 2 && name[0] == 'f') {
        std::string_view n = name.substr(1);
        // A plus sign is tolerated but has to be removed, since `from_chars` refuses it: "f+5" and
        // "f5" both give 116. The front character exists because the name has at least two.
        if (n.front() == '+')
            n.remove_prefix(1);
        if (n.empty() || n.size() > 2)
            return std::nullopt;
        unsigned number = 0;
        auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), number);
        // The end check refuses trailing characters such as "f5x". Any longer name starting with
        // "f" is settled in this block, so one added to the table below would never be found.
        if (ec != std::errc() || end != n.data() + n.size() || number < 1 || number > 24)
            return std::nullopt;
        return 111 + number;
    }
    static constexpr std::pair<std::string_view, std::uint32_t> named[] = {
        {"tab", 9},   {"space", 32},  {"pageup", 33}, {"pagedown", 34}, {"end", 35},
        {"home", 36}, {"insert", 45}, {"delete", 46}, {"`", 192},
    };
    for (auto [n, code] : named)
        if (n == name)
            return code;
    return std::nullopt;
}

// Goes from a code to the text shown for it, and also covers the mouse button codes 4 to 6, which
// `talk_key` never produces.
std::string talk_key_name(std::uint32_t code) {
    // The words are the interface's; the names of keys that say themselves stay.
    using wemb::i18n::tr;
    switch (code) {
    case 4:
        return std::string(tr("Средняя кнопка мыши"));
    case 5:
        return std::string(tr("Боковая кнопка мыши 1"));
    case 6:
        return std::string(tr("Боковая кнопка мыши 2"));
    case 9:
        return "Tab";
    case 32:
        return std::string(tr("Пробел"));
    case 33:
        return "Page Up";
    case 34:
        return "Page Down";
    case 35:
        return "End";
    case 36:
        return "Home";
    case 45:
        return "Insert";
    case 46:
        return "Delete";
    case 192:
        return "`";
    default:
        break;
    }
    // The inverse of 111 + number in `talk_key`. It must come before the character fallback: 112
    // is also the code point of "p", but here it means F1.
    if (code >= 112 && code <= 135)
        return "F" + std::to_string(code - 111);
    // Surrogates and values above the last code point are not characters and cannot be encoded as
    // UTF-8, so they are shown by number, for example "#55296".
    if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        std::string one;
        wemb_base::utf8::append(one, static_cast<char32_t>(code));
        return one;
    }
    return "#" + std::to_string(code);
}

// The one writer of the file: a save runs on the thread pool; what arrives meanwhile waits as one record.
struct Global::Saver {
    // Guards `next`, `busy` and `saves`. `busy` is true from the moment a job is queued until
    // `drain` finds nothing left, so at most one job writes at a time.
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<Settings> next;
    bool busy = false;
    int saves = 0;

    static void offer(const std::shared_ptr<Saver> &self, Settings record) {
        std::lock_guard lock(self->mutex);
        // A waiting record is overwritten, not queued, as each record is complete in itself. If B
        // and C arrive while A is being written, only C follows, and `saves` ends at 2.
        self->next = std::move(record);
        if (self->busy)
            return;
        self->busy = true;
        // The job holds its own reference to the Saver, so the mutex and condition outlive the
        // Global even if it is destroyed while `drain` is still returning.
        QThreadPool::globalInstance()->start(wemb_base::handed([self] { self->drain(); }));
    }
    void drain() {
        std::unique_lock lock(mutex);
        while (next) {
            Settings record = std::move(*next);
            next.reset();
            // The lock is released during the file work, so `offer` never waits for the disk. The
            // record was moved out beforehand, and the loop looks at `next` again once the lock is
            // back.
            lock.unlock();
            record.save();
            lock.lock();
            ++saves;
        }
        // Cleared under the same lock that found `next` empty. A concurrent `offer` is therefore
        // either seen by the loop or finds `busy` false and starts a new job; no record is left
        // behind.
        busy = false;
        idle.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !busy; });
    }
};

Global::Global(Settings initial, QObject *parent)
    : QObject(parent), current_(std::move(initial)), saver_(std::make_shared<Saver>()) {}

// Waits for the last change to be written before the object goes away.
Global::~Global() {
    flush();
}

// `edit` works on a copy, so if it throws, the live record is unchanged and nothing is saved or
// announced. The new record and revision are in place before `changed` is emitted, so receivers
// read the new state. There is no comparison with the old record: an edit that alters nothing
// still saves and signals.
void Global::change(const std::function<void(Settings &)> &edit) {
    Settings next = current_;
    edit(next);
    next.text = snap_text(next.text);
    wemb::i18n::apply(next.language);
    if (next.path)
        Saver::offer(saver_, next);
    current_ = std::move(next);
    ++revision_;
    Q_EMIT changed();
}

// Availability is a runtime fact kept outside the record, so it raises the revision and signals
// but is not saved. Repeating the same value does nothing.
void Global::set_tray_available(bool available) {
    if (available == tray_available_)
        return;
    tray_available_ = available;
    ++revision_;
    Q_EMIT changed();
}

// Blocks the calling thread until no save is queued or running, and returns at once when there is
// none.
void Global::flush() {
    saver_->wait();
}

// Counts finished write attempts, failed ones included, because `Settings::save` reports no
// result. Merged changes make it lower than the number of calls to `change`.
int Global::saves() const {
    std::lock_guard lock(saver_->mutex);
    return saver_->saves;
}

} // namespace wemb::settings
