/*
 * Checks the settings record from its JSON text to its saves. The exact text and the strict parser
 * come first, then the values snapped at start-up, loading with its fallback to the defaults, and
 * Global, which changes the record at once and saves it in the background. A test therefore calls
 * flush before it reads the file. The last tests cover the recent lists and the names of keys. The
 * language in force, NOW, is shared by the process, so tests that depend on it set it themselves
 * or put it back.
 */
#include "model/settings.hpp"
#include "runtime/tests/support.hpp"
#include "text/i18n.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace wemb::settings {
namespace {

namespace fs = std::filesystem;

using wemb_runtime::testing::TempDir;

// Reads without newline translation, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string.
std::string bytes_of(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the old content. The stream is a temporary, so the file is flushed and closed by the
// end of the statement and can be loaded straight away.
void write(const fs::path &p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The error records of the settings' logger while it lives.
class Errors : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes the lock that base_sink holds while it writes, and returns a copy, since a save may
    // log from another thread.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    // Called with mutex_ already held by base_sink, so locking it again here would deadlock. The
    // payload is a view without a terminating zero that ends with the call, so its bytes are
    // copied by length.
    void sink_it_(const spdlog::details::log_msg &msg) override {
        if (msg.level == spdlog::level::err)
            lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// The exact text of a default record: the order of the keys, two spaces of indent, 1.0 and not 1
// for a fraction, and no newline at the end. A new setting or a changed default has to be entered
// here too.
const char *const kDefaults = R"({
  "look": "dark",
  "language": null,
  "text": 1.0,
  "notifications": true,
  "previews": true,
  "tray": true,
  "recent_stickers": [],
  "recent_emoji": [],
  "microphone": null,
  "speakers": null,
  "camera": null,
  "camera_height": 720,
  "noise_suppression": true,
  "echo_cancellation": true,
  "auto_gain": true,
  "push_to_talk": false,
  "talk_key": null,
  "talk_release": 20,
  "sensitivity": null,
  "share_height": 720,
  "share_fps": 30,
  "share_self": false,
  "volumes": {},
  "shortcuts": true,
  "sound_people": true,
  "sound_microphone": true,
  "sound_ringing": true,
  "mute_key": {
    "control": true,
    "shift": true,
    "alt": false,
    "key": 77
  },
  "deafen_key": {
    "control": true,
    "shift": true,
    "alt": false,
    "key": 68
  },
  "pip_corner": 3,
  "stream_volumes": {},
  "media_limit": 0,
  "media_keep_days": 0
})";

TEST(SettingsFile, DefaultsAreWrittenByteForByte) {
    EXPECT_EQ(to_json(Settings{}), kDefaults);
    auto read = parse(kDefaults);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Settings{});
}

// Picks values whose written form is easy to get wrong, looks for each form in the text, and then
// reads the text back.
TEST(SettingsFile, EveryFormIsWrittenExactly) {
    Settings s;
    s.look = Look::System;
    s.language = wemb::i18n::Lang::English;
    s.text = 1.125f;
    s.recent_emoji = {"😀", "a\"b\\c"};
    s.recent_stickers = {"st\n1\x01\x7f"};
    s.microphone = "Микрофон (USB)";
    s.talk_key = 5;
    s.sensitivity = -50.0f;
    // Keys come out in byte order, so "B" is before "a", and "ä", whose first byte is above ASCII,
    // is last. The value 0.1f must be written as 0.1, not with the extra digits it gets when
    // widened to a double.
    s.volumes = {{"b", 0.1f}, {"B", 1.5f}, {"a", 2.0f}, {"ä", 0.25f}};
    // The limits of plain notation: 1e12 is written out in full and 1e20 with an exponent; 1e-6 is
    // still 0.000001, but 1.5e-7 keeps its exponent. Negative zero keeps its sign.
    s.stream_volumes = {{"x", 1e20f}, {"y", 1e12f}, {"z", 1.5e-7f}, {"w", 1e-6f}, {"v", -0.0f}};
    s.deafen_key = {false, false, true, 112};
    s.pip_corner = 0;
    // Above 4294967295, so a 32-bit step anywhere on the way would cut it.
    s.media_limit = 53687091200;
    const std::string text = to_json(s);
    // The parts include commas, line breaks and neighbouring keys, so they check the layout and
    // the order as well as the values.
    for (const char *part : {
             "\"look\": \"system\",\n  \"language\": \"en\",\n  \"text\": 1.125,\n",
             "\"recent_stickers\": [\n    \"st\\n1\\u0001\x7f\"\n  ],\n",
             "\"recent_emoji\": [\n    \"😀\",\n    \"a\\\"b\\\\c\"\n  ],\n",
             "\"microphone\": \"Микрофон (USB)\",\n",
             "\"talk_key\": 5,\n",
             "\"sensitivity\": -50.0,\n",
             "\"volumes\": {\n    \"B\": 1.5,\n    \"a\": 2.0,\n    \"b\": 0.1,\n    \"ä\": 0.25\n  },\n",
             "\"deafen_key\": {\n    \"control\": false,\n    \"shift\": false,\n    \"alt\": true,\n    "
             "\"key\": 112\n  },\n",
             "\"stream_volumes\": {\n    \"v\": -0.0,\n    \"w\": 0.000001,\n    \"x\": 1e20,\n    \"y\": "
             "1000000000000.0,\n"
             "    \"z\": 1.5e-7\n  },\n",
             "\"media_limit\": 53687091200,\n  \"media_keep_days\": 0\n}",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
    EXPECT_NE(text.back(), '\n');
    auto read = parse(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(to_json(*read), text);

    // JSON has no infinity and no NaN, so both are written as null.
    Settings odd;
    odd.text = std::numeric_limits<float>::infinity();
    odd.sensitivity = std::numeric_limits<float>::quiet_NaN();
    auto odd_text = to_json(odd);
    EXPECT_NE(odd_text.find("\"text\": null,"), std::string::npos);
    EXPECT_NE(odd_text.find("\"sensitivity\": null,"), std::string::npos);
}

TEST(SettingsFile, AnyFaultRejectsTheWholeFile) {
    // One fault is enough to lose the whole file, even beside a good key. The numbers sit just
    // outside their fields: 4294967296 is 2^32, 256 is one past a byte, and 18446744073709551616
    // is 2^64. Whole-number fields also refuse 720.0 and -0. A known key may not appear twice, and
    // a hotkey needs all its parts. A byte order mark, a trailing comma, text after the object and
    // invalid UTF-8 are refused too.
    const char *cases[] = {
        "",
        "  ",
        "{\"tray\": false} x",
        "{\"tray\": false}{}",
        "\xEF\xBB\xBF{\"tray\": false}",
        "[false]",
        "\"tray\"",
        "{\"language\": \"de\"}",
        "{\"look\": \"Dark\"}",
        "{\"tray\": null}",
        "{\"tray\": 1}",
        "{\"tray\": false, \"tray\": false}",
        "{\"mute_key\": {\"control\": true}}",
        "{\"mute_key\": {\"control\": true, \"shift\": true, \"alt\": false, \"key\": 77, \"key\": 77}}",
        "{\"camera_height\": -1}",
        "{\"camera_height\": 720.0}",
        "{\"camera_height\": -0}",
        "{\"camera_height\": 4294967296}",
        "{\"pip_corner\": 256}",
        "{\"media_limit\": 18446744073709551616}",
        "{\"text\": \"1.0\"}",
        "{\"text\": 1e400}",
        "{\"recent_emoji\": [\"a\", 1]}",
        "{\"recent_emoji\": \"a\"}",
        "{\"volumes\": {\"a\": \"1\"}}",
        "{\"volumes\": [1]}",
        "{\"microphone\": 5}",
        "{\"talk_key\": -5}",
        "{\"language\": \"\xff\"}",
        "{\"tray\": false,}",
    };
    for (const char *c : cases)
        EXPECT_FALSE(parse(c)) << c;

    // The outer object is a level of its own: with 127 arrays the depth is 128 and passes, with
    // 128 arrays it is 129 and fails, even though the key is unknown.
    std::string deep = "{\"extra\": " + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_TRUE(parse(deep)); // 128 levels
    deep = "{\"extra\": " + std::string(128, '[') + std::string(128, ']') + "}";
    EXPECT_FALSE(parse(deep));
}

// The lenient side of the parser: absent keys keep their defaults, and keys it doesn't know are
// skipped, whatever they hold and however often they appear.
TEST(SettingsFile, AbsentAndUnknownKeysAndRepeatsInMaps) {
    auto only_tray = parse("{\"tray\": false}");
    ASSERT_TRUE(only_tray);
    Settings want;
    want.tray = false;
    EXPECT_EQ(*only_tray, want);

    // Repeats are allowed inside a map, where the last value wins, so "p" is 0.75. A hotkey may
    // have an extra key as long as its own are there. 1e39 fits a double but not a float and
    // becomes infinity, while 1e400 above is refused. A whole number such as -40 is accepted for a
    // fraction.
    auto lenient = parse(R"({"unknown": {"deep": [1, {"x": 1, "x": 2}]}, "unknown": 5,
        "volumes": {"p": 0.5, "p": 0.75},
        "mute_key": {"control": false, "shift": false, "alt": true, "key": 112, "extra": null},
        "text": 1e39, "camera": null, "sensitivity": -40})");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->volumes, (std::map<std::string, float>{{"p", 0.75f}}));
    EXPECT_EQ(lenient->mute_key, (Hotkey{false, false, true, 112}));
    EXPECT_TRUE(std::isinf(lenient->text));
    EXPECT_EQ(lenient->sensitivity, -40.0f);
    // Unknown keys are not kept, so the next save drops them from the file.
    EXPECT_EQ(to_json(*lenient).find("unknown"), std::string::npos);
}

TEST(SettingsFile, StartUpSnapsAFewValues) {
    // The text size goes to the nearest of 0.875, 1.0, 1.125 and 1.25, and a value halfway between
    // two goes to the lower: 0.9375 gives 0.875 and 1.0625 gives 1.0. Sizes beyond the ends go to
    // the nearer end, but infinity gives the smallest size, not the largest, as does NaN.
    struct Case {
        float stored;
        float want;
    } texts[] = {
        {1.2f, 1.25f},
        {0.9375f, 0.875f},
        {1.0625f, 1.0f},
        {3.0f, 1.25f},
        {0.0f, 0.875f},
        {1.125f, 1.125f},
        {-1.0f, 0.875f},
        {std::numeric_limits<float>::infinity(), 0.875f},
        {std::numeric_limits<float>::quiet_NaN(), 0.875f},
    };
    for (auto c : texts) {
        Settings s;
        s.text = c.stored;
        normalise(s, false);
        // Exact equality is fine here, since the sizes are multiples of one eighth and a float
        // holds them exactly.
        EXPECT_EQ(s.text, c.want) << c.stored;
    }
    wemb::i18n::NOW = wemb::i18n::Lang::English;
    auto s = parse(R"({"share_fps": 45, "media_limit": 123, "media_keep_days": 14, "camera_height": 1000,
                       "talk_release": 99999, "text": 1e39})");
    ASSERT_TRUE(s);
    normalise(*s, false);
    // Values not on offer fall back to the default and not to the nearest choice: 45 frames give
    // 30, and 14 days give 0.
    EXPECT_EQ(s->share_fps, 30u);
    EXPECT_EQ(s->media_limit, 0u);
    EXPECT_EQ(s->media_keep_days, 0u);
    // The camera height and the talk release are not checked against a list and pass through
    // unchanged.
    EXPECT_EQ(s->camera_height, 1000u);
    EXPECT_EQ(s->talk_release, 99999u);
    EXPECT_EQ(s->text, 0.875f);
    EXPECT_EQ(s->look, Look::Dark);
    EXPECT_FALSE(s->language); // kept as none, while the system's language is in force
    EXPECT_EQ(wemb::i18n::NOW.load(), wemb::i18n::Lang::system());

    // Values that are on offer must come through untouched, and a stored language takes force in
    // place of the one set before.
    Settings kept;
    kept.share_fps = 60;
    kept.media_limit = 5368709120;
    kept.media_keep_days = 7;
    kept.language = wemb::i18n::Lang::English;
    wemb::i18n::NOW = wemb::i18n::Lang::Russian;
    normalise(kept, true);
    EXPECT_EQ(wemb::i18n::NOW.load(), wemb::i18n::Lang::English);
    EXPECT_EQ(kept.language, wemb::i18n::Lang::English);
    EXPECT_EQ(kept.share_fps, 60u);
    EXPECT_EQ(kept.media_limit, 5368709120u);
    EXPECT_EQ(kept.media_keep_days, 7u);
    // The record began with the default dark look, so Light comes from the second argument; with
    // false above, the look stayed dark.
    EXPECT_EQ(kept.look, Look::Light);
}

TEST(SettingsFile, LoadFallsBackToTheDefaultsAndLeavesTheFile) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    EXPECT_EQ(load(std::nullopt), Settings{});
    EXPECT_FALSE(load(std::nullopt).path);

    auto missing = load(file);
    // The path is kept even when there is no file yet, so that a later change knows where to save.
    EXPECT_EQ(missing.path, file);
    EXPECT_EQ(to_json(missing), kDefaults);

    write(file, "{\"tray\": nul");
    auto broken = load(file);
    EXPECT_EQ(broken.path, file);
    // The default, because nothing is taken from a file that breaks off halfway.
    EXPECT_TRUE(broken.tray);
    // Loading never rewrites a broken file, so its content is still there to be repaired by hand.
    EXPECT_EQ(bytes_of(file), "{\"tray\": nul");

    write(file, "{\"tray\": false}");
    EXPECT_FALSE(load(file).tray);

    fs::remove(file);
    fs::create_directory(file); // a folder in the file's place
    EXPECT_TRUE(load(file).tray);
}

TEST(SettingsFile, ChangeRewritesEveryKeyOnce) {
    TempDir dir;
    const fs::path file = dir / "Wemb" / "settings.json";
    fs::create_directories(file.parent_path());
    write(file, R"({"text": 1.2, "share_fps": 45, "tray": false, "unknown": 1})");
    // After these two lines the text size is 1.25 and the frame rate 30, while tray stays false as
    // stored.
    Settings start = load(file);
    normalise(start, false);
    wemb::i18n::NOW = wemb::i18n::Lang::English;
    Global global(start);
    int notified = 0;
    QObject::connect(&global, &Global::changed, [&] { ++notified; });
    // The record now differs from the file, but making a Global doesn't save; only a change does.
    EXPECT_EQ(bytes_of(file), R"({"text": 1.2, "share_fps": 45, "tray": false, "unknown": 1})");

    // Four edits in one call count as one change: one signal, one step of the revision.
    global.change([](Settings &s) {
        s.previews = false;
        // A change snaps the size as start-up does: 1.1 is 0.025 from 1.125 and 0.1 from 1.0, so
        // 1.125 is stored.
        s.text = 1.1f;
        s.language = wemb::i18n::Lang::Russian;
        remember(s.recent_emoji, "👍", kRecentEmoji);
    });
    // Waits for the background save; without it the checks below could read the old file.
    global.flush();
    Settings want = start;
    want.previews = false;
    want.text = 1.125f;
    want.language = wemb::i18n::Lang::Russian;
    want.recent_emoji = {"👍"};
    EXPECT_EQ(global.get(), want);
    EXPECT_EQ(bytes_of(file), to_json(want));
    // This key was not part of the change: the save writes the whole record, and with it the value
    // snapped at start-up.
    EXPECT_NE(bytes_of(file).find("\"share_fps\": 30,"), std::string::npos);
    EXPECT_NE(bytes_of(file).find("\"text\": 1.125,"), std::string::npos);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(global.revision(), 1);
    EXPECT_EQ(wemb::i18n::NOW.load(), wemb::i18n::Lang::Russian);
    std::size_t entries = 0;
    for ([[maybe_unused]] auto &e : fs::directory_iterator(file.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left
    // Zeroed, so that a failed stat gives mode 0 and fails the check. The word struct is needed
    // because a function has the same name.
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsFile, SavesThatFailOrHaveNoPlaceStillChangeTheRecord) {
    TempDir dir;
    // With a plain file under the folder's name the folder cannot be made, and the save fails with
    // "File exists".
    write(dir / "Wemb", "a file where the folder should be");
    Settings start;
    start.path = dir / "Wemb" / "settings.json";
    Global global(start);
    auto errors = std::make_shared<Errors>();
    log().sinks().push_back(errors);
    global.change([](Settings &s) { s.tray = false; });
    global.flush();
    // Only after flush, when the save has logged its error. The test still holds the sink and can
    // read its lines.
    std::erase(log().sinks(), errors);
    EXPECT_FALSE(global.get().tray);
    EXPECT_EQ(errors->lines(), std::vector<std::string>{"File exists (os error 17)"});

    Settings nowhere; // a start with --api=
    Global memory_only(nowhere);
    memory_only.change([](Settings &s) { s.look = Look::Light; });
    EXPECT_EQ(memory_only.get().look, Look::Light);
    EXPECT_EQ(errors->lines().size(), 1u); // nothing tried, nothing failed
}

// A slider's burst of changes: the window's thread never writes, the changes that come while a save runs
// make one save after it, and the file ends with the newest record.
TEST(SettingsFile, ABurstOfChangesIsSavedOffTheThreadInFewWrites) {
    TempDir dir;
    Settings start;
    // The folder doesn't exist yet, so the save has to make it.
    start.path = dir / "Wemb" / "settings.json";
    Global global(start);
    constexpr int changes = 200;
    for (int i = 1; i <= changes; ++i)
        global.change([i](Settings &s) { s.media_keep_days = static_cast<std::uint32_t>(i); });
    // Read before flush: the record itself must not wait for the disk.
    EXPECT_EQ(global.get().media_keep_days, static_cast<std::uint32_t>(changes))
        << "the record changes at once";
    global.flush();
    // A failed load would give the defaults, with 0 days, so equality proves that the last value,
    // 200, reached the file. Neither change nor load snaps this field; normalise does.
    EXPECT_EQ(load(*start.path), global.get());
    EXPECT_GE(global.saves(), 1);
    // Fewer than 50 saves for 200 changes. The exact number depends on the speed of the disk, so
    // only a bound is checked.
    EXPECT_LT(global.saves(), changes / 4) << "the burst was written change by change";
}

TEST(SettingsFile, RecentListsMoveToTheFrontAndStayShort) {
    std::vector<std::string> list;
    // Each new entry goes to the front and the list is cut at 16, so after 0 to 19 it runs from
    // "19" down to "4".
    for (int i = 0; i < 20; ++i)
        remember(list, std::to_string(i), kRecentEmoji);
    EXPECT_EQ(list.size(), 16u);
    EXPECT_EQ(list.front(), "19");
    EXPECT_EQ(list.back(), "4");
    // An entry already in the list is moved and not added again, so the length stays 16 and the
    // former first entry becomes second.
    remember(list, "10", kRecentEmoji);
    EXPECT_EQ(list.size(), 16u);
    EXPECT_EQ(list[0], "10");
    EXPECT_EQ(list[1], "19");
    EXPECT_EQ(std::count(list.begin(), list.end(), "10"), 1);
}

TEST(Shortcuts, KeyNamesAndCodes) {
    EXPECT_EQ(Settings{}.mute_key.name(), "Ctrl+Shift+M");
    EXPECT_EQ(Settings{}.deafen_key.name(), "Ctrl+Shift+D");
    EXPECT_EQ((Hotkey{false, false, true, 112}).name(), "Alt+F1");
    EXPECT_EQ((Hotkey{true, true, true, 32}).name(), "Ctrl+Shift+Alt+Пробел");
    // A code with no name of its own is read as a Unicode code point, here a Cyrillic letter.
    EXPECT_EQ((Hotkey{false, false, false, 0x0411}).name(), "Б");
    // 0xD800 is a surrogate and no character, so the name falls back to the number, 55296.
    EXPECT_EQ((Hotkey{false, false, false, 0xD800}).name(), "#55296");

    // Some codes have fixed names that win over the character of that number: 112 is F1 and not
    // "p", and 192 is the backquote. The last code is one past the highest Unicode code point, so
    // only its number can be shown.
    struct Name {
        std::uint32_t code;
        const char *text;
    } names[] = {
        {4, "Средняя кнопка мыши"},
        {5, "Боковая кнопка мыши 1"},
        {6, "Боковая кнопка мыши 2"},
        {9, "Tab"},
        {32, "Пробел"},
        {33, "Page Up"},
        {34, "Page Down"},
        {35, "End"},
        {36, "Home"},
        {45, "Insert"},
        {46, "Delete"},
        {192, "`"},
        {112, "F1"},
        {135, "F24"},
        {77, "M"},
        {55, "7"},
        {0x1F600, "😀"},
        {0x110000, "#1114112"},
    };
    for (auto n : names)
        EXPECT_EQ(talk_key_name(n.code), n.text) << n.code;
    // In the English look the dock and the voice tab name the same key the same way.
    wemb::i18n::NOW = wemb::i18n::Lang::English;
    EXPECT_EQ((Hotkey{true, false, false, 32}).name(), "Ctrl+Space");
    EXPECT_EQ(talk_key_name(4), "Middle mouse button");
    EXPECT_EQ(talk_key_name(77), "M");
    // Puts the Russian names back for whatever runs later in this process.
    wemb::i18n::NOW = wemb::i18n::Lang::Russian;

    // The way from a key's name to its code. Letters give their upper-case code in either case,
    // but function keys need a small f, and "f" alone is the letter. The number after it may have
    // a plus or one leading zero and must lie between 1 and 24: "f05" gives 111 + 5 = 116. No
    // value means the key cannot be used.
    struct Key {
        const char *name;
        std::optional<std::uint32_t> code;
    } keys[] = {
        {"a", 65},
        {"z", 90},
        {"Z", 90},
        {"7", 55},
        {"f1", 112},
        {"f24", 135},
        {"f+5", 116},
        {"f05", 116},
        {"f0", std::nullopt},
        {"f25", std::nullopt},
        {"F5", std::nullopt},
        {"f", 70},
        {"f005", std::nullopt},
        {"f-1", std::nullopt},
        {"fx", std::nullopt},
        {"tab", 9},
        {"space", 32},
        {"pageup", 33},
        {"pagedown", 34},
        {"end", 35},
        {"home", 36},
        {"insert", 45},
        {"delete", 46},
        {"`", 192},
        {"enter", std::nullopt},
        {"", std::nullopt},
        {"ä", std::nullopt},
        {"-", std::nullopt},
    };
    for (auto k : keys)
        EXPECT_EQ(talk_key(k.name), k.code) << k.name;
}

} // namespace
} // namespace wemb::settings
