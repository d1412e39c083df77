// The voice and video tab: its rules as tables (keys and their conflicts, the sliders' ranges, the level
// bar, a saved device that is gone), the entity over the real call helper with its scripted devices (a
// helper that stays silent, one that cannot start, a running call's helper lent to the tab), and one walk
// over the demo server through the page in both looks and languages.
#include "calls/process.hpp"
#include "local-media/output.hpp"
#include "runtime/testing/pulse.hpp"
#include "shell/calls/calls.hpp"
#include "shell/calls/devices/devices.hpp"
#include "shell/settings/settings.hpp"
#include "shell/tests/support.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wemb::shell {
// A namespace of its own: the unity build joins this file with other tests.
namespace voice_settings_test {

using namespace std::chrono_literals;
using voice_settings::Binding;
using voice_settings::Devices;
using wemb::calls::media::MediaDevice;
using wemb::settings::Hotkey;
using wemb::settings::Settings;
namespace fs = std::filesystem;
namespace ev = wemb::calls::media::event;

// --- Rules ----------------------------------------------------------------------------------------------

TEST(VoiceRules, KeysAreTakenByTheirXKeysymOrTheirUiKeyAndNamedAsThisDesktopNamesThem) {
    struct Case {
        int qt;
        std::uint32_t keysym;
        std::optional<std::uint32_t> code;
    };
    const Case cases[] = {
        {Qt::Key_M, 0, 77},
        {Qt::Key_7, 0, 55},
        {Qt::Key_Space, 0, 32},
        {Qt::Key_F8, 0, 119},
        {Qt::Key_F24, 0, 135},
        {Qt::Key_PageDown, 0, 34},
        {Qt::Key_QuoteLeft, 0, 192},
        {Qt::Key_Escape, 0, {}},
        {Qt::Key_Return, 0, {}},
        {Qt::Key_Left, 0, {}},
        {Qt::Key_Comma, 0, {}},
        {Qt::Key_Control, 0, {}},
        // On X the keysym decides: a shifted letter is still its key, Escape still none.
        {Qt::Key_M, 0x4d, 77},
        {Qt::Key_unknown, 0x6d, 77},
        {Qt::Key_F8, 0xffc5, 119},
        {Qt::Key_Escape, 0xff1b, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(voice_settings::key_code(c.qt, c.keysym), c.code) << c.qt << " " << c.keysym;

    const std::pair<std::uint32_t, const char *> names[] = {
        {77, "M"},  {32, "Пробел"}, {34, "Page Down"},          {119, "F8"},
        {192, "`"}, {9, "Tab"},     {4, "Средняя кнопка мыши"}, {6, "Боковая кнопка мыши 2"},
    };
    for (auto [code, name] : names)
        EXPECT_EQ(voice_settings::key_label(code), QString::fromUtf8(name)) << code;
    EXPECT_EQ(voice_settings::combination_label(Settings{}.mute_key), "Ctrl+Shift+M");
    EXPECT_EQ(voice_settings::combination_label(Hotkey{true, true, true, 32}), "Ctrl+Shift+Alt+Пробел")
        << "named as the dock names it";
}

TEST(VoiceRules, AShortcutNeedsCtrlOrAltUnlessItIsAFunctionKey) {
    struct Case {
        std::optional<std::uint32_t> code;
        bool control, shift, alt;
        std::optional<Hotkey> taken;
    };
    const Case cases[] = {
        {77, false, true, false, {}},                           // Shift+M
        {77, true, true, false, Hotkey{true, true, false, 77}}, // Ctrl+Shift+M
        {119, false, false, false, Hotkey{false, false, false, 119}},
        {115, false, false, true, Hotkey{false, false, true, 115}}, // Alt+F4
        {111 + 24, false, true, false, Hotkey{false, true, false, 135}},
        {{}, true, false, false, {}}, // Ctrl with a key that has no code
        {32, false, false, false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(voice_settings::combination(c.code, c.control, c.shift, c.alt), c.taken)
            << c.code.value_or(0) << c.control << c.shift << c.alt;
}

TEST(VoiceRules, ABindingThatWouldFireWithAnotherIsNamed) {
    Settings s; // Ctrl+Shift+M and Ctrl+Shift+D
    s.push_to_talk = true;
    s.talk_key = 32;
    Settings off = s;
    off.shortcuts = false;
    Settings voice = s;
    voice.push_to_talk = false;

    struct TalkCase {
        const Settings *s;
        std::uint32_t key;
        std::optional<Binding> taken;
    };
    const TalkCase talk[] = {
        {&s, 77, Binding::Mute},
        {&s, 68, Binding::Deafen},
        {&s, 32, {}},
        {&s, 119, {}},
        // Without the shortcuts nothing else listens.
        {&off, 77, {}},
    };
    for (const auto &c : talk)
        EXPECT_EQ(voice_settings::conflict(*c.s, Binding::Talk, c.key), c.taken) << c.key;

    struct ComboCase {
        const Settings *s;
        Binding target;
        Hotkey key;
        std::optional<Binding> taken;
    };
    const ComboCase combos[] = {
        {&s, Binding::Mute, {true, true, false, 68}, Binding::Deafen},
        {&s, Binding::Deafen, {true, true, false, 77}, Binding::Mute},
        // Its own combination again, or the other's key with other modifiers, is free.
        {&s, Binding::Mute, {true, true, false, 77}, {}},
        {&s, Binding::Mute, {false, false, true, 68}, {}},
        // The talk key is held whatever else is down; only while push-to-talk is on.
        {&s, Binding::Mute, {true, false, false, 32}, Binding::Talk},
        {&voice, Binding::Mute, {true, false, false, 32}, {}},
    };
    for (const auto &c : combos)
        EXPECT_EQ(voice_settings::conflict(*c.s, c.target, c.key), c.taken) << c.key.name();
}

TEST(VoiceRules, SlidersStayInTheirRanges) {
    const std::pair<double, std::uint32_t> release[] = {
        {1234.6, 1235}, {1234.4, 1234}, {0, 0}, {-5, 0}, {1e12, 4294967295u}, {std::nan(""), 0}};
    for (auto [value, stored] : release)
        EXPECT_EQ(voice_settings::release_of(value), stored) << value;
    const std::pair<std::optional<float>, float> thresholds[] = {
        {std::nullopt, -50}, {-100, -100}, {-30, -30}, {12, 0}, {-400, -100}, {std::nanf(""), -50}};
    for (auto [stored, value] : thresholds)
        EXPECT_EQ(voice_settings::threshold_of(stored), value) << stored.value_or(999);
}

TEST(VoiceRules, TheLevelBarFillsWithTheLevelAndIsGreenWhenTheVoiceGetsThrough) {
    struct Case {
        std::optional<float> sensitivity;
        float level;
        double fill;
        bool heard;
        const char *name;
    };
    const Case cases[] = {
        {std::nullopt, -100, 0, true, "Уровень микрофона: −100 дБ"},
        {std::nullopt, 0, 1, true, "Уровень микрофона: −0 дБ"},
        {std::nullopt, -0.4f, 0.996, true, "Уровень микрофона: −0 дБ"},
        {-30, -35, 0.65, false, "Уровень микрофона: −35 дБ"},
        {-30, -30, 0.7, true, "Уровень микрофона: −30 дБ"},
        // Out of range from the helper: the bar stays within its ends.
        {std::nullopt, 3, 1, true, "Уровень микрофона: −3 дБ"},
        {std::nullopt, std::nanf(""), 0, true, "Уровень микрофона: −100 дБ"},
    };
    for (const auto &c : cases) {
        const auto m = voice_settings::meter(c.sensitivity, c.level);
        EXPECT_NEAR(m.fill, c.fill, 1e-6) << c.level;
        EXPECT_EQ(m.heard, c.heard) << c.level;
        EXPECT_EQ(m.name, QString::fromUtf8(c.name));
    }
    EXPECT_EQ(voice_settings::meter(-29.6f, -10).footnote,
              "Голос тише −30 дБ не передаётся. Полоса зелёная, когда вас слышно.");
}

TEST(VoiceRules, ASavedDeviceThatIsGoneLeavesTheSystemsMarkedAndSaysSo) {
    const std::vector<MediaDevice> list{{"mic-1", "Микрофон"}, {"index:1", "USB"}};
    struct Case {
        std::vector<MediaDevice> list;
        std::optional<std::string> stored;
        std::optional<std::string> marked;
        bool missing;
    };
    const Case cases[] = {
        {list, std::nullopt, std::nullopt, false},
        {list, "index:1", "index:1", false},
        {list, "gone", std::nullopt, true},
        // Byte for byte: another case is another device.
        {list, "MIC-1", std::nullopt, true},
        {{}, "mic-1", std::nullopt, true},
    };
    for (const auto &c : cases) {
        const auto p = voice_settings::pick(c.list, c.stored);
        EXPECT_EQ(p.marked, c.marked) << c.stored.value_or("-");
        EXPECT_EQ(p.missing, c.missing) << c.stored.value_or("-");
    }
}

// --- The entity over the real helper ----------------------------------------------------------------------

#ifdef WEMB_MEDIA_TEST_HOOKS
constexpr bool kScriptedHelper = true;
#else
constexpr bool kScriptedHelper = false;
#endif

// The call helper with its scripted devices, started by the program's own client: a script puts the
// helper's control pipe and log on the descriptors it reads them from.
struct ScriptedHelper {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    int control = -1;

    explicit ScriptedHelper(const std::string &options) {
        ::mkfifo((root / "control").c_str(), 0600);
        control = ::open((root / "control").c_str(), O_RDWR | O_CLOEXEC);
        std::ofstream(root / "wemb-media")
            << "#!/bin/sh\nexec 3<>'" << (root / "control").string() << "' 4>>'" << (root / "log").string()
            << "'\nexec '" << WEMB_MEDIA_PROGRAM << "'\n";
        fs::permissions(root / "wemb-media", fs::perms::owner_all);
        use(options);
    }
    ~ScriptedHelper() {
        ::unsetenv("WEMB_MEDIA");
        ::unsetenv("WEMB_MEDIA_FAKE");
        ::close(control);
    }
    // The next helpers start with these scripted options.
    void use(const std::string &options) {
        ::setenv("WEMB_MEDIA", (root / "wemb-media").c_str(), 1);
        ::setenv("WEMB_MEDIA_FAKE", ("3,4," + options).c_str(), 1);
    }
    void send(const std::string &line) {
        const auto text = line + "\n";
        (void)!::write(control, text.data(), text.size());
    }
    std::vector<std::string> log() const {
        std::ifstream in(root / "log");
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    std::size_t count(const std::string &line) const {
        const auto l = log();
        return std::size_t(std::count(l.begin(), l.end(), line));
    }
    bool logged(const std::string &line) const {
        return testing::until([&] { return count(line) > 0; });
    }
};

TEST(VoiceDevices, ASilentHelperOrNoneLeavesTheTabWithoutDevices) {
    testing::Offline off;
    // A helper that answers nothing it understands: after the wait the tab says there are no devices.
    ::setenv("WEMB_MEDIA", "/bin/cat", 1);
    {
        Devices d(*off.shell);
        d.start();
        ASSERT_TRUE(d.media);
        off.clock->advance(Devices::kListWait - 1ms);
        testing::settle();
        EXPECT_FALSE(d.unavailable);
        EXPECT_EQ(voice_settings::page(d, off.shell->settings()).devices, voice_settings::Page::Searching);
        off.clock->advance(1ms);
        EXPECT_TRUE(d.unavailable);
        // Lists that come too late are not taken; levels still are.
        d.apply(ev::Devices{{{"mic-1", "Микрофон"}}, {}, {}});
        d.apply(ev::Level{-20, true});
        EXPECT_TRUE(d.microphone_list.empty());
        EXPECT_EQ(d.level, -20);
        const auto p = voice_settings::page(d, off.shell->settings());
        EXPECT_EQ(p.devices, voice_settings::Page::Unavailable);
        EXPECT_EQ(p.devices_text, "Модуль звонков не найден: устройства недоступны.");
        EXPECT_FALSE(p.checks);
    }
    // Another event first counts as no answer too.
    {
        Devices d(*off.shell);
        d.start();
        d.apply(ev::Level{-20, true});
        EXPECT_TRUE(d.unavailable);
    }
    ::setenv("WEMB_MEDIA", "/nonexistent/wemb-media", 1);
    Devices none(*off.shell);
    none.start();
    ::unsetenv("WEMB_MEDIA");
    EXPECT_FALSE(none.media);
    EXPECT_TRUE(none.unavailable);
    // The checks find no helper and only their flags change.
    none.switch_check();
    none.switch_preview();
    EXPECT_TRUE(none.echo_check);
    EXPECT_TRUE(none.preview_on);
}

TEST(VoiceDevices, WhileACallHasItsHelperTheTabUsesItsListsAndLevelsAndStartsNoSecond) {
    if (!kScriptedHelper)
        GTEST_SKIP() << "this build's call helper has no scripted devices";
    ScriptedHelper helper("devices");
    testing::Offline off;
    auto media = wemb::calls::process::ProcessMedia::start();
    ASSERT_TRUE(media);
    auto call_events = media->events();
    call::Live::of(*off.shell)
        .call.emplace(
            wemb::calls::session::Session(wemb::calls::session::CallPhase::Calling, "c1", "9", false));
    call::Live::of(*off.shell).call->media = media;
    auto &calls = call::Calls::of(*off.shell);
    // The test stands for the call's listener: what the helper says reaches the call first.
    auto pump = [&] {
        while (auto e = call_events.try_recv())
            calls.apply(std::move(*e));
        return false;
    };

    auto d = std::make_unique<Devices>(*off.shell);
    d->start();
    EXPECT_FALSE(d->media) << "no second helper";
    EXPECT_TRUE(d->borrowing());
    ASSERT_TRUE(testing::until([&] { return pump() || !d->microphone_list.empty(); }));
    EXPECT_EQ(d->microphone_list, (std::vector<MediaDevice>{{"mic-1", "Микрофон"}, {"index:1", "USB"}}));
    EXPECT_EQ(d->speaker_list, (std::vector<MediaDevice>{{"spk-1", "Динамики"}}));
    ASSERT_TRUE(helper.logged("meter start -"));
    ASSERT_TRUE(testing::until([&] {
        helper.send("level -33");
        pump();
        return d->level == -33;
    }));
    const auto p = voice_settings::page(*d, off.shell->settings());
    EXPECT_EQ(p.devices, voice_settings::Page::Lists);
    EXPECT_FALSE(p.checks) << "the call's camera and sound are the call's";
    // The call's helper meters for the tab only while the tab is there.
    d.reset();
    EXPECT_TRUE(helper.logged("meter stop -"));
    call::Live::of(*off.shell).call.reset();
}

// --- The page over the demo server ---------------------------------------------------------------------

QString text_of(ui::testing::Harness &h, const QString &id) {
    auto *item = h.find(id);
    return item ? item->property("text").toString() : QString();
}

bool marked(ui::testing::Harness &h, const QString &row) {
    auto *check = h.find(row + "-check");
    return check != nullptr && check->isVisible();
}

TEST(VoiceScenario, DevicesLevelTalkKeyShortcutsCameraAndTheSettingsReadBack) {
    if (!kScriptedHelper)
        GTEST_SKIP() << "this build's call helper has no scripted devices";
    // Moving bars: the helper shows a camera's picture again only when it changed.
    ScriptedHelper helper("devices,cameras,moving");
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    struct Restore {
        ~Restore() {
            i18n::NOW = i18n::Lang::Russian;
            theme::init(false, 1.0);
        }
    } restore;

    Settings initial;
    initial.language = i18n::Lang::Russian;
    initial.look = wemb::settings::Look::Light;
    initial.path = root / "settings.json";
    // Saved once, unplugged since.
    initial.microphone = "usb-gone";
    wemb::settings::Global global(initial);
    ShellContext context;
    context.settings = &global;
    testing::DemoWindow shown(true, context, {1280, 900});
    ASSERT_TRUE(shown.shell);
    auto &h = shown.h;
    QObject::connect(&global, &wemb::settings::Global::changed, &global, [&global] {
        theme::init(global.get().look == wemb::settings::Look::Light, global.get().text);
    });
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));

    // The tab asks its own helper for the devices; the gone microphone is left to the system.
    ASSERT_TRUE(h.press("ctrl-,"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-tab-Голос и видео"); }));
    ASSERT_TRUE(h.click("settings-tab-Голос и видео"));
    // A click on an item of the page, scrolled into view first.
    auto tap = [&](const QString &id) {
        const auto pages = h.find_all("settings-page-");
        return pages.size() == 1 && testing::reveal(h, pages.front()->objectName(), id) && h.click(id);
    };
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "microphone-system"); }));
    EXPECT_TRUE(testing::shown(h, "microphone-mic-1"));
    EXPECT_TRUE(testing::shown(h, "microphone-index:1"));
    EXPECT_TRUE(testing::shown(h, "speakers-spk-1"));
    EXPECT_TRUE(marked(h, "microphone-system"));
    EXPECT_FALSE(marked(h, "microphone-mic-1"));
    EXPECT_EQ(text_of(h, "microphone-note"), "Выбранный микрофон не подключён — используется системный.");
    EXPECT_EQ(global.get().microphone, "usb-gone") << "kept until the user picks";
    ASSERT_TRUE(helper.logged("meter start -"));
    EXPECT_EQ(helper.count("shortcuts start 6/77 6/68"), 0u) << "the tab's helper takes no global keys";

    // Picking a microphone stores it and the tab's helper follows.
    ASSERT_TRUE(tap("microphone-mic-1"));
    EXPECT_EQ(global.get().microphone, "mic-1");
    EXPECT_TRUE(marked(h, "microphone-mic-1"));
    EXPECT_FALSE(testing::shown(h, "microphone-note"));
    ASSERT_TRUE(helper.logged("meter start mic-1"));

    // The bar follows the helper's levels; manual sensitivity greys it below the threshold.
    auto *bar = h.find("microphone-level");
    auto *fill = h.find("microphone-level-fill");
    ASSERT_TRUE(bar && fill);
    auto level_is = [&](const char *db, double fraction) {
        return testing::until([&] {
            helper.send(std::string("level ") + db);
            testing::settle();
            return std::abs(fill->width() - bar->width() * fraction) < 1;
        });
    };
    ASSERT_TRUE(level_is("-20", 0.8));
    ASSERT_TRUE(tap("sensitivity-automatic-switch"));
    EXPECT_EQ(global.get().sensitivity, -50.0f);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "sensitivity-note"); }));
    EXPECT_EQ(text_of(h, "sensitivity-note"),
              "Голос тише −50 дБ не передаётся. Полоса зелёная, когда вас слышно.");
    ASSERT_TRUE(level_is("-70", 0.3));
    EXPECT_EQ(fill->property("color").value<QColor>(), ui::palette().text_muted);
    ASSERT_TRUE(level_is("-45", 0.55));
    EXPECT_EQ(fill->property("color").value<QColor>(), ui::palette().success);

    // Push-to-talk: a key the microphone shortcut holds is refused, Escape is no key, space is taken.
    ASSERT_TRUE(tap("talk-1"));
    EXPECT_TRUE(global.get().push_to_talk);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "talk-key"); }));
    EXPECT_FALSE(testing::shown(h, "sensitivity-automatic")) << "no sensitivity with push-to-talk";
    EXPECT_EQ(text_of(h, "talk-key-value"), "Клавиша рации: не выбрана");
    ASSERT_TRUE(tap("talk-key"));
    EXPECT_EQ(text_of(h, "talk-key-value"), "Нажмите клавишу или кнопку мыши…");
    // Where a key would go and what the window says, before the press and at a failure: a press that
    // met no capturing row tells apart from a refusal that did not toast.
    auto keys_state = [&] {
        const auto *focused = h.window().activeFocusItem();
        return QStringLiteral("focus %1, capturing %2, toasts [%3]")
            .arg(focused != nullptr ? focused->objectName() : QStringLiteral("none"),
                 h.find("talk-key")->property("capturesKeys").toString(), testing::toasts(h).join(u'|'))
            .toStdString();
    };
    const auto before_press = keys_state();
    ASSERT_TRUE(h.press("ctrl-shift-m"));
    ASSERT_TRUE(testing::until([&] {
        return testing::toasts(h).contains("Эта клавиша уже занята: Микрофон");
    })) << "before the press: "
        << before_press << "; now: " << keys_state();
    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    EXPECT_EQ(text_of(h, "talk-key-value"), "Нажмите клавишу или кнопку мыши…");
    EXPECT_EQ(global.get().talk_key, std::nullopt);
    ASSERT_TRUE(h.press("ctrl-space"));
    ASSERT_TRUE(testing::until([&] { return global.get().talk_key == 32u; }))
        << "Ctrl is not part of the key";
    EXPECT_EQ(text_of(h, "talk-key-value"), "Клавиша рации: Пробел");
    // A mouse side button over the capturing row is a talk key too.
    ASSERT_TRUE(tap("talk-key"));
    auto *talk_row = h.find("talk-key");
    const auto middle =
        talk_row->mapToScene(QPointF(talk_row->width() / 2, talk_row->height() / 2)).toPoint();
    QTest::mouseClick(shown.window.window(), Qt::ForwardButton, {}, middle);
    ASSERT_TRUE(testing::until([&] { return global.get().talk_key == 6u; }));
    EXPECT_EQ(text_of(h, "talk-key-value"), "Клавиша рации: Боковая кнопка мыши 2");

    // The microphone shortcut: the sound's combination is refused, Shift+M is no shortcut, F8 is.
    ASSERT_TRUE(tap("mute-key"));
    EXPECT_EQ(text_of(h, "mute-key-value"), "Нажмите сочетание с Ctrl или Alt…");
    ASSERT_TRUE(h.press("ctrl-shift-d"));
    ASSERT_TRUE(testing::until([&] { return testing::toasts(h).contains("Эта клавиша уже занята: Звук"); }));
    ASSERT_TRUE(h.press("shift-m"));
    ASSERT_TRUE(h.press("f8"));
    ASSERT_TRUE(testing::until([&] { return global.get().mute_key == Hotkey{false, false, false, 119}; }));
    EXPECT_EQ(text_of(h, "mute-key-value"), "F8");
    // Escape leaves a shortcut as it was, and the window open.
    ASSERT_TRUE(tap("mute-key"));
    ASSERT_TRUE(h.press("escape"));
    ASSERT_TRUE(testing::until([&] { return text_of(h, "mute-key-value") == "F8"; }, 3s))
        << text_of(h, "mute-key-value").toStdString() << " " << shown.dialogs();
    EXPECT_EQ(shown.dialogs(), 1);

    // The microphone check runs on the tab's helper, and stops on a second press.
    ASSERT_TRUE(testing::reveal(h, "settings-page-Голос и видео", "microphone-check"));
    ASSERT_TRUE(tap("microphone-check"));
    ASSERT_TRUE(helper.logged("echo start -"));
    EXPECT_EQ(text_of(h, "microphone-check"), "Остановить проверку");

    // The camera: its preview shows the helper's picture; another camera or quality restarts it.
    ASSERT_TRUE(testing::reveal(h, "settings-page-Голос и видео", "camera-check"));
    EXPECT_TRUE(marked(h, "camera-first"));
    ASSERT_TRUE(tap("camera-check"));
    ASSERT_TRUE(helper.logged("camera start - 1280x720"));
    auto *picture = h.find("camera-picture");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(testing::until([&] {
        helper.send("level -45");
        testing::settle();
        return picture->isVisible();
    }));
    // Later frames reach the picture with the level reports, without a change of the page.
    const auto frame = [&] { return picture->property("image").value<QImage>().cacheKey(); };
    const auto first = frame();
    ASSERT_TRUE(testing::until([&] {
        helper.send("level -45");
        testing::settle();
        return frame() != first;
    }));
    ASSERT_TRUE(tap("camera-/dev/video0"));
    EXPECT_EQ(global.get().camera, "/dev/video0");
    ASSERT_TRUE(helper.logged("camera start /dev/video0 1280x720"));
    ASSERT_TRUE(tap("camera-height-1"));
    EXPECT_EQ(global.get().camera_height, 360u);
    EXPECT_EQ(text_of(h, "camera-height-hint"), "Меньше трафика");
    ASSERT_TRUE(helper.logged("camera start /dev/video0 640x360"));
    // Each switch stores its own setting, off and back on; a number that names no switch changes nothing.
    const std::pair<const char *, bool Settings::*> switches[] = {
        {"noise-suppression", &Settings::noise_suppression},
        {"echo-cancellation", &Settings::echo_cancellation},
        {"auto-gain", &Settings::auto_gain},
        {"sound-people", &Settings::sound_people},
        {"sound-microphone", &Settings::sound_microphone},
        {"sound-ringing", &Settings::sound_ringing},
        {"shortcuts", &Settings::shortcuts}};
    for (const auto &[id, field] : switches)
        for (const bool on : {false, true}) {
            ASSERT_TRUE(tap(QString::fromLatin1(id) + "-switch")) << id;
            EXPECT_EQ(global.get().*field, on) << id;
        }
    {
        auto *tab = qobject_cast<Devices *>(h.find("voice-page")->property("devices").value<QObject *>());
        ASSERT_TRUE(tab);
        const Settings kept = global.get();
        for (const int stray : {-1, int(Devices::Switch::Shortcuts) + 1})
            tab->set_switch(stray, false);
        EXPECT_EQ(global.get(), kept);
    }
    ASSERT_TRUE(testing::until([&] {
        helper.send("level -45");
        testing::settle();
        return picture->isVisible();
    }));
    testing::settle();
    h.park_pointer();
    h.screenshot("voice-ru-light");

    // The other look and language: the whole tab follows at once.
    global.change([](Settings &s) {
        s.look = wemb::settings::Look::Dark;
        s.language = i18n::Lang::English;
    });
    shown.shell->settings_changed();
    ASSERT_TRUE(testing::until([&] { return text_of(h, "microphone-check") == "Stop Test"; }))
        << text_of(h, "microphone-check").toStdString();
    const auto pages = h.find_all("settings-page-");
    ASSERT_EQ(pages.size(), 1);
    ASSERT_TRUE(testing::reveal(h, pages.front()->objectName(), "microphone-system"));
    testing::settle();
    h.park_pointer();
    h.screenshot("voice-en-dark");

    // Everything chosen is in the file.
    global.flush();
    std::ifstream in(root / "settings.json");
    const auto saved = wemb::settings::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->microphone, "mic-1");
    EXPECT_EQ(saved->sensitivity, -50.0f);
    EXPECT_TRUE(saved->push_to_talk);
    EXPECT_EQ(saved->talk_key, 6u);
    EXPECT_EQ(saved->mute_key, (Hotkey{false, false, false, 119}));
    EXPECT_EQ(saved->deafen_key, Settings{}.deafen_key);
    EXPECT_EQ(saved->camera, "/dev/video0");
    EXPECT_EQ(saved->camera_height, 360u);

    // Closing the window ends its helper; a helper that finds no camera says so in a new window.
    auto *root_item = ui::RootItem::of(shown.window.window());
    ASSERT_TRUE(root_item);
    auto *voice_page = h.find("voice-page");
    ASSERT_TRUE(voice_page);
    auto *devices = qobject_cast<Devices *>(voice_page->property("devices").value<QObject *>());
    ASSERT_TRUE(devices);
    auto process = std::dynamic_pointer_cast<wemb::calls::process::ProcessMedia>(devices->media);
    ASSERT_TRUE(process);
    const auto ended = process->ended();
    process.reset();
    const auto before = helper.count("camera start /dev/video0 640x360");
    root_item->dialogs()->close(root_item->dialogs()->count());
    testing::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(testing::until([&] { return ended.wait_for(0s) == std::future_status::ready; }))
        << "the helper went with the window";
    helper.use("devices");
    ASSERT_TRUE(h.press("ctrl-,"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "camera-missing"); }));
    EXPECT_EQ(text_of(h, "camera-missing"), "No camera found. Connect one and it will appear here.");
    EXPECT_FALSE(testing::shown(h, "camera-check"));
    EXPECT_EQ(helper.count("camera start /dev/video0 640x360"), before) << "the checks start off";
    root_item->dialogs()->close(root_item->dialogs()->count());
    testing::settle();
}

// The tab opens at its top at the sizes a student's window has, also after another tab was scrolled down:
// the page keeps no other tab's place.
TEST(VoiceScenario, TheTabOpensAtItsTopWhereverTheTabBeforeWasScrolled) {
    if (!kScriptedHelper)
        GTEST_SKIP() << "this build's call helper has no scripted devices";
    ScriptedHelper helper("devices,cameras");
    for (const QSize size : {QSize(960, 640), QSize(1280, 800)}) {
        wemb::settings::Global global(Settings{});
        ShellContext context;
        context.settings = &global;
        testing::OfflineWindow shown(true, context, size);
        shown.show();
        auto &h = shown.h;
        auto page = [&]() -> QQuickItem * {
            const auto pages = h.find_all("settings-page-");
            return pages.size() == 1 ? pages.front() : nullptr;
        };
        auto at_top = [&] { return page() && page()->property("contentY").toDouble() == 0; };
        ASSERT_TRUE(h.press("ctrl-,"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-tab-Голос и видео"); }));
        ASSERT_TRUE(h.click("settings-tab-Голос и видео"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "microphone-mic-1"); }));
        // The voice tab is longer than the window: scrolled to its end, then General, then back.
        ASSERT_TRUE(page() && testing::reveal(h, page()->objectName(), "shortcuts"));
        ASSERT_GT(page()->property("contentY").toDouble(), 0);
        ASSERT_TRUE(h.click("settings-tab-Основные"));
        testing::settle();
        EXPECT_TRUE(at_top()) << size.width() << "x" << size.height() << ": General";
        ASSERT_TRUE(page() && testing::reveal(h, page()->objectName(), "tray"));
        ASSERT_TRUE(h.click("settings-tab-Голос и видео"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "microphone-mic-1"); }));
        testing::settle();
        EXPECT_TRUE(at_top()) << size.width() << "x" << size.height() << ": Voice and Video";
        h.park_pointer();
        h.screenshot(QStringLiteral("voice-opens-at-top-%1").arg(size.width()));
    }
}

// The real call helper over this process's private sound server for the tests below, and the theme
// left as the other tests expect it.
struct RealHelper {
    RealHelper() {
        ::setenv("WEMB_MEDIA", WEMB_MEDIA_PROGRAM, 1);
        ::unsetenv("WEMB_MEDIA_FAKE");
    }
    ~RealHelper() {
        ::unsetenv("WEMB_MEDIA");
        theme::init(false, 1.0);
    }
};

// A null sink loaded into the private sound server: its module's number, or none when it failed.
std::string plug_sink(wemb_runtime::testing::Pulse &pulse, const std::string &name,
                      const std::string &description) {
    std::string module;
    if (!pulse.pactl({"load-module", "module-null-sink", "sink_name=" + name,
                      "sink_properties=device.description=" + description},
                     &module))
        return {};
    while (!module.empty() && std::isspace(static_cast<unsigned char>(module.back())))
        module.pop_back();
    return module;
}

// Opens Settings on Voice and Video by its shortcut and tab, and waits for its speakers' list.
bool open_voice_tab(ui::testing::Harness &h, bool light) {
    const QString tab = light ? "settings-tab-Голос и видео" : "settings-tab-Voice and Video";
    return h.press("ctrl-,") && testing::until([&] { return testing::shown(h, tab); }) && h.click(tab) &&
           testing::until([&] { return testing::shown(h, "speakers-system"); }, 30s);
}

// Speakers plugged in while the tab is open join its list and, being the ones chosen, are marked; unplugged,
// they leave it and the page says the system's are used. A private sound server with a null sink loaded
// and unloaded, heard by the real call helper and by the watch on Qt Multimedia's device lists.
TEST(VoiceScenario, SpeakersPluggedInOrOutWhileTheTabIsOpenComeAndGo) {
    if (const auto why = wemb_runtime::testing::Pulse::missing(); !why.empty())
        GTEST_SKIP() << why;
    auto &pulse = wemb_runtime::testing::Pulse::shared();
    ASSERT_TRUE(pulse.ready());
    RealHelper helper;
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Settings initial;
        initial.speakers = "wemb_headset";
        wemb::settings::Global global(initial);
        ShellContext context;
        context.settings = &global;
        context.watch_sound_devices = wemb::sound::DeviceWatch::start;
        testing::OfflineWindow shown(light, context, {960, 640});
        shown.show();
        auto &h = shown.h;
        ASSERT_TRUE(open_voice_tab(h, light));
        EXPECT_FALSE(testing::shown(h, "speakers-wemb_headset"));
        const QString gone = light ? "Выбранные динамики не подключены — используются системные."
                                   : "The chosen speakers are not connected; the system's ones are used.";
        EXPECT_EQ(text_of(h, "speakers-note"), gone);

        const std::string module = plug_sink(pulse, "wemb_headset", "Headset");
        ASSERT_FALSE(module.empty());
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "speakers-wemb_headset"); }, 30s));
        EXPECT_TRUE(marked(h, "speakers-wemb_headset"));
        EXPECT_FALSE(testing::shown(h, "speakers-note"));
        h.park_pointer();
        h.screenshot(light ? "voice-speakers-plugged-light-ru" : "voice-speakers-plugged-dark-en");

        ASSERT_TRUE(pulse.pactl({"unload-module", module}));
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "speakers-wemb_headset"); }, 30s));
        EXPECT_TRUE(marked(h, "speakers-system"));
        EXPECT_EQ(text_of(h, "speakers-note"), gone);
        EXPECT_EQ(global.get().speakers, "wemb_headset") << "kept for the next time it is plugged in";
    }
}

// Sound devices removed one after another while the tab is open leave it with the lists that are; and
// the tab's helper ending by itself is noticed: the page says so, a fresh helper lists the devices again
// (and hears the next one plugged in), and after kRestarts fresh helpers that end too the page says the
// devices are unavailable. A private sound server and the real call helper, killed from here.
TEST(VoiceScenario, AHelperThatEndsWhileTheTabIsOpenIsSaidAndStartedAgain) {
    if (const auto why = wemb_runtime::testing::Pulse::missing(); !why.empty())
        GTEST_SKIP() << why;
    auto &pulse = wemb_runtime::testing::Pulse::shared();
    ASSERT_TRUE(pulse.ready());
    RealHelper helper;
    auto plug = [&](const std::string &name) { return plug_sink(pulse, name, name); };
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        wemb::settings::Global global{Settings{}};
        ShellContext context;
        context.settings = &global;
        context.watch_sound_devices = wemb::sound::DeviceWatch::start;
        testing::OfflineWindow shown(light, context, {960, 640});
        shown.show();
        auto &h = shown.h;
        ASSERT_TRUE(open_voice_tab(h, light));
        auto *devices = qobject_cast<Devices *>(h.find("voice-page")->property("devices").value<QObject *>());
        ASSERT_TRUE(devices);
        auto pid = [&] {
            auto process = std::dynamic_pointer_cast<wemb::calls::process::ProcessMedia>(devices->media);
            return process ? process->pid() : pid_t(-1);
        };
        const pid_t first = pid();
        ASSERT_GT(first, 0);

        // Three sinks plugged in, then taken out in a row: the page follows, with a helper that lives or
        // one started again.
        std::vector<std::string> modules;
        for (int i = 0; i < 3; ++i) {
            modules.push_back(plug("wemb_sink_" + std::to_string(i)));
            ASSERT_FALSE(modules.back().empty());
        }
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "speakers-wemb_sink_2"); }, 30s));
        for (const auto &m : modules)
            ASSERT_TRUE(pulse.pactl({"unload-module", m}));
        ASSERT_TRUE(testing::until(
            [&] {
                return testing::shown(h, "speakers-system") && !testing::shown(h, "speakers-wemb_sink_0") &&
                       !testing::shown(h, "speakers-wemb_sink_1") &&
                       !testing::shown(h, "speakers-wemb_sink_2");
            },
            30s));
        EXPECT_EQ(devices->restarts, pid() == first ? 0 : 1);

        // The helper ends by itself: said, started again, and the new one hears a sink plugged in.
        const int before = devices->restarts;
        const pid_t killed = pid();
        ASSERT_EQ(::kill(killed, SIGKILL), 0);
        ASSERT_TRUE(testing::until([&] { return devices->restarts == before + 1; }, 30s));
        const QString restarting = light ? "Модуль звонков остановился. Запускаем его снова…"
                                         : "The call module stopped. Starting it again…";
        EXPECT_TRUE(devices->restarting || testing::shown(h, "speakers-system"));
        if (devices->restarting) {
            EXPECT_EQ(voice_settings::page(*devices, global.get()).devices_text, restarting);
        }
        ASSERT_TRUE(testing::until([&] { return pid() > 0 && pid() != killed; }));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "speakers-system"); }, 30s));
        const std::string late = plug("wemb_late");
        ASSERT_FALSE(late.empty());
        EXPECT_TRUE(testing::until([&] { return testing::shown(h, "speakers-wemb_late"); }, 30s));
        ASSERT_TRUE(pulse.pactl({"unload-module", late}));

        // Each fresh one ends too: after the last the page says the devices are unavailable.
        while (devices->restarts < Devices::kRestarts) {
            const int count = devices->restarts;
            ASSERT_TRUE(testing::until([&] { return pid() > 0 && devices->listed; }, 30s));
            ASSERT_EQ(::kill(pid(), SIGKILL), 0);
            ASSERT_TRUE(testing::until([&] { return devices->restarts == count + 1; }, 30s));
        }
        ASSERT_TRUE(testing::until([&] { return pid() > 0 && devices->listed; }, 30s));
        ASSERT_EQ(::kill(pid(), SIGKILL), 0);
        ASSERT_TRUE(testing::until([&] { return devices->unavailable; }, 30s));
        EXPECT_EQ(devices->restarts, Devices::kRestarts);
        EXPECT_FALSE(devices->media);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "voice-devices-state"); }));
        EXPECT_EQ(text_of(h, "voice-devices-state"),
                  light ? "Модуль звонков остановился: устройства недоступны."
                        : "The call module stopped: devices are unavailable.");
        EXPECT_FALSE(testing::shown(h, "speakers-system"));
        h.park_pointer();
        h.screenshot(light ? "voice-helper-ended-light-ru" : "voice-helper-ended-dark-en");
    }
}

} // namespace voice_settings_test
} // namespace wemb::shell
