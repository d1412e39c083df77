// The settings window: the pages' derived values as tables; one walk over the demo server through every
// tab (language and look switching the whole window, text size, switches, privacy with refusals in
// flight, a real media cache measured and cleared, the demo's sessions, the update button), with each
// tab's screenshot in both looks and languages; and the Account tab against the account service on
// loopback HTTPS.
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "platform/desktop.hpp"
#include "runtime/runtime.hpp"
#include "session/tests/account_service.hpp"
#include "shell/settings/account.hpp"
#include "shell/settings/settings.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace wemb::shell {
// A namespace of its own: the unity build joins this file with other tests.
namespace settings_test {

using namespace std::chrono_literals;
using account_settings::Devices;
using settings_window::AboutTab;
using settings_window::GeneralTab;
using settings_window::SettingsView;
namespace fs = std::filesystem;

// Fills a session by hand for the row tests. It sets no device name and no last-active time, so a
// row made from it takes its title from the platform and counts its age from 0: "linux" gives
// "Компьютер", while a platform the plans do not know gives "Устройство".
people::Device device(QString id, bool current, people::LoginMethod method, std::optional<QString> platform,
                      std::optional<QString> app, std::optional<QString> os, std::optional<QString> city) {
    people::Device d;
    d.id = std::move(id);
    d.current = current;
    d.login_method = method;
    d.platform = std::move(platform);
    d.app_version = std::move(app);
    d.os_version = std::move(os);
    d.location_city = std::move(city);
    return d;
}

TEST(SettingsPlans, TextKeysPrivacyChoicesAndTheBlockedCount) {
    // 0.875 × 40 = 35 and 1.25 × 40 = 50. Both scales are exact as floats, so neither check leans
    // on the rounding.
    EXPECT_EQ(settings_window::text_key(0.875f), 35);
    EXPECT_EQ(settings_window::text_key(1.25f), 50);

    // "nobody" is the third of the three options, hence index 2. The demo walk below relies on the
    // same order when it clicks "calls-2" and expects this hint.
    const auto calls =
        settings_window::privacy_choice(settings_window::PrivacyRow::Calls, std::string("nobody"));
    ASSERT_EQ(calls.options.size(), 3);
    EXPECT_EQ(calls.selected, 2);
    EXPECT_EQ(calls.hint, "Вам никто не сможет позвонить. Видеочаты групп это не затрагивает.");
    // The server may hold a word that the row does not offer. The row still gets its two options,
    // but none is selected and there is no hint, so nothing on the page claims a choice the user
    // did not make.
    const auto odd =
        settings_window::privacy_choice(settings_window::PrivacyRow::Messages, std::string("contacts"));
    EXPECT_EQ(odd.selected, -1) << "a value outside the choices selects none";
    EXPECT_TRUE(odd.hint.isEmpty());
    EXPECT_EQ(odd.options.size(), 2);

    EXPECT_EQ(settings_window::blocked_text(0), "Нет");
    EXPECT_EQ(settings_window::blocked_text(3), "3");
}

TEST(SettingsPlans, StorageSizesSortLargestFirstAndLeaveOutEmptyKindsAndDownloads) {
    using cache::Kind;
    std::vector<cache::Entry> entries;
    // `part` marks a download that has not finished. It defaults to false, so the plain calls
    // below add finished files.
    auto add = [&](Kind kind, std::uint64_t size, bool part = false) {
        cache::Entry e;
        e.kind = kind;
        e.size = size;
        e.part = part;
        entries.push_back(e);
    };
    // The kinds are added out of kind order, voice first, so the order checked in `sizes` and in
    // the plan's rows has to come from the code and not from the input.
    add(Kind::Voice, 300);
    add(Kind::Photo, 100);
    add(Kind::Video, 100);
    add(Kind::Photo, 1, true); // an unfinished download
    add(Kind::File, 4096, true);
    // The result has a pair for each of the five kinds even when nothing was found: photo is 100,
    // not 101, because the one-byte part is left out, and file stays at 0 although a 4096-byte
    // part exists.
    const auto sizes = settings_window::measure(entries);
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_EQ(sizes[0], std::pair(Kind::Photo, std::uint64_t(100)));
    EXPECT_EQ(sizes[4], std::pair(Kind::File, std::uint64_t(0)));

    const auto plan = settings_window::storage_plan(sizes, true);
    EXPECT_EQ(plan.state, settings_window::StoragePlan::State::Sizes);
    // 300 + 100 + 100 = 500 bytes. Had the unfinished parts been added, the total would be 4597.
    EXPECT_EQ(plan.total, "500 Б на этом компьютере");
    // Two of the five kinds hold 0 bytes and drop out, which leaves voice, photo and video.
    ASSERT_EQ(plan.rows.size(), 3);
    // The rows travel as QVariant for QML, so each is converted back here. A variant that held
    // another type would give a default row with empty texts, and the label checks would fail.
    const auto rows = [&](int i) { return plan.rows[i].value<settings_window::StorageRow>(); };
    EXPECT_EQ(rows(0).label, "Голосовые");
    EXPECT_EQ(rows(1).label, "Фото") << "equal sizes keep kind order";
    EXPECT_EQ(rows(2).label, "Видео");
    // Voice has 300 of the 500 bytes, so its share is 300 / 500 = 0.6.
    EXPECT_DOUBLE_EQ(rows(0).share, 0.6);
    // The same row is asked for in both looks: the second argument of `storage_plan` picks the
    // colour, so a change of look needs a new plan and not merely a repaint.
    EXPECT_EQ(rows(1).colour, "#226CF0");
    EXPECT_EQ(settings_window::storage_plan(sizes, false).rows[1].value<settings_window::StorageRow>().colour,
              "#81ACFF");

    // Three inputs must be told apart: nothing means the measurement has not come in, an empty
    // list means there is no media cache, and five zeros mean a cache with no finished files.
    // Outside the demo the last two look the same.
    EXPECT_EQ(settings_window::storage_plan(std::nullopt, true).state,
              settings_window::StoragePlan::State::Measuring);
    EXPECT_EQ(settings_window::storage_plan(settings_window::Sizes{}, true).state,
              settings_window::StoragePlan::State::Empty);
    EXPECT_EQ(settings_window::storage_plan(settings_window::measure({}), true).state,
              settings_window::StoragePlan::State::Empty);
    // A demo without a cache keeps nothing here; one with a cache counts it like an account.
    EXPECT_EQ(settings_window::storage_plan(settings_window::Sizes{}, true, true).state,
              settings_window::StoragePlan::State::Demo);
    // Five zero pairs are not an empty list, so even in the demo this is a cache that holds
    // nothing, not media kept in memory.
    EXPECT_EQ(settings_window::storage_plan(settings_window::measure({}), true, true).state,
              settings_window::StoragePlan::State::Empty);
    EXPECT_EQ(settings_window::storage_plan(sizes, true, true).state,
              settings_window::StoragePlan::State::Sizes);
}

TEST(SettingsPlans, LastActiveInBothLanguages) {
    // `d` is the age in seconds, taken off `now` to get the last-active time. The other two are
    // the expected texts for that age.
    struct Case {
        std::int64_t d;
        const char *russian;
        const char *english;
    };
    // The cases sit on both sides of each change of unit: 119 is still "now" and 120 is two
    // minutes; 3599 rounds down to 59 minutes and 3600 is an hour; 86399 is 23 hours and 86400 a
    // day. The age of -50 is a session stamped ahead of this clock. The day counts 21, 22 and 111
    // need three different Russian word forms, and 111 does not follow 21 although both end in 1.
    const std::vector<Case> cases = {
        {-50, "Сейчас", "Now"},
        {119, "Сейчас", "Now"},
        {120, "2 минуты назад", "2 minutes ago"},
        {3599, "59 минут назад", "59 minutes ago"},
        {3600, "1 час назад", "1 hour ago"},
        {86399, "23 часа назад", "23 hours ago"},
        {86400, "1 день назад", "1 day ago"},
        {21 * 86400, "21 день назад", "21 days ago"},
        {22 * 86400, "22 дня назад", "22 days ago"},
        {111 * 86400, "111 дней назад", "111 days ago"},
    };
    const std::int64_t now = 1'800'000'000;
    for (const auto &c : cases) {
        EXPECT_EQ(account_settings::last_active(now, now - c.d), c.russian) << c.d;
        // Switches the language for the rest of this pass. Its scope ends with the loop body, so
        // the next case starts in Russian again; moved above the first check, it would break the
        // Russian texts.
        testing::English english;
        EXPECT_EQ(account_settings::last_active(now, now - c.d), c.english) << c.d;
    }
    // 1,800,000,000 / 86,400 = 20,833.3, rounded down. A session without a last-active time
    // therefore shows a very large age and no special text.
    EXPECT_EQ(account_settings::last_active(now, 0), "20833 дня назад") << "no time counts from 1970";
    // A plain subtraction of these two would overflow a signed 64-bit integer. The expected count
    // is INT64_MAX / 86,400 rounded down, so the age stops at the largest value instead of
    // wrapping round to a negative one, which would read as "now".
    EXPECT_EQ(account_settings::last_active(INT64_MAX, INT64_MIN), "106751991167300 дней назад");
}

TEST(SettingsPlans, SessionRowsDetailsAndTheBlockStates) {
    using people::LoginMethod;
    EXPECT_EQ(account_settings::method_text(LoginMethod::Ulmora), "Вход через Ульмора");
    EXPECT_EQ(account_settings::method_text(LoginMethod::Unknown), "Способ входа не указан");
    // The parts come in a fixed order: the program with its version, the system, the way of
    // signing in, the city. A part that is absent takes its separator with it, so no stray dot is
    // left at the end here or at the start in the next check.
    EXPECT_EQ(account_settings::details(
                  device("a", false, LoginMethod::Email, "linux", "0.1.2", "Debian 12", std::nullopt)),
              "Wemb 0.1.2 · Debian 12 · Вход по почте");
    EXPECT_EQ(account_settings::details(device("a", false, LoginMethod::Device, std::nullopt, std::nullopt,
                                               std::nullopt, QStringLiteral("Тверь"))),
              "Вход по коду · Тверь");
    // One device is spelled out as a word and takes a singular verb; larger counts use digits and
    // the plural, so the two sentences are not one template with a number put in.
    EXPECT_EQ(account_settings::others_text(1),
              "Будет завершён сеанс на одном другом устройстве. Это устройство останется в аккаунте.");
    EXPECT_EQ(account_settings::others_text(3),
              "Будут завершены сеансы на 3 других устройствах. Это устройство останется в аккаунте.");

    // With neither a list nor a failure the page is still loading. The last argument is the
    // current time, which matters only once there are rows with an age.
    EXPECT_EQ(account_settings::sessions_plan(std::nullopt, std::nullopt, 0).state,
              account_settings::SessionsPlan::State::Loading);
    const auto failed = account_settings::sessions_plan(std::nullopt, QStringLiteral("Нет сети"), 0);
    EXPECT_EQ(failed.state, account_settings::SessionsPlan::State::Failed);
    EXPECT_EQ(failed.failure, "Нет сети");
    // The second session has a platform that the plan does not know, to show that an unknown word
    // still gets a general title.
    QList<people::Device> list = {
        device("me", true, LoginMethod::Email, "linux", std::nullopt, std::nullopt, std::nullopt),
        device("p", false, LoginMethod::Import, "plan9", std::nullopt, std::nullopt, std::nullopt)};
    const auto listed = account_settings::sessions_plan(list, QStringLiteral("старая ошибка"), 1000);
    EXPECT_EQ(listed.state, account_settings::SessionsPlan::State::Listed)
        << "a list hides an earlier failure";
    // Counts the sessions besides the current one: two rows, one of them this device.
    EXPECT_EQ(listed.others, 1);
    const auto me = listed.rows[0].value<account_settings::DeviceRow>();
    const auto other = listed.rows[1].value<account_settings::DeviceRow>();
    EXPECT_EQ(me.title, "Компьютер");
    // The current session shows this text in place of an age, although its last-active time is as
    // unset as the other one's.
    EXPECT_EQ(me.activity, "Это устройство");
    EXPECT_EQ(other.title, "Устройство");
    // The time is unset and so counts as 0. With `now` at 1000 the age is 1000 seconds, and 1000 /
    // 60 rounds down to 16 minutes.
    EXPECT_EQ(other.activity, "16 минут назад");
    EXPECT_EQ(account_settings::sessions_plan(QList<people::Device>{}, std::nullopt, 0).others, 0);
}

TEST(SettingsPlans, AccountRowsAndTheDialogsButtons) {
    // A null account, as before the account has been read, gives the same wording as an account
    // without an e-mail, so the tab can be drawn without waiting.
    const auto none = account_settings::account_plan(nullptr);
    EXPECT_EQ(none.email, "Не добавлена");
    EXPECT_EQ(none.email_button, "Добавить");
    EXPECT_FALSE(none.password);
    // The fields are the id, the name, the e-mail and whether a password is set. The last two
    // decide the button's word and the `password` flag checked below.
    people::AccountInfo account{"u1", "Анна", QStringLiteral("anna@example.org"), true};
    const auto known = account_settings::account_plan(&account);
    EXPECT_EQ(known.email, "anna@example.org");
    EXPECT_EQ(known.email_button, "Изменить");
    EXPECT_TRUE(known.password);

    using account_settings::code_ready;
    using account_settings::email_ready;
    using account_settings::password_ready;
    // The e-mail is trimmed before the test for emptiness, so spaces alone do not count. The
    // password is not trimmed: the next check accepts three spaces, since spaces can belong to a
    // password.
    EXPECT_FALSE(email_ready("   ", "pw"));
    EXPECT_TRUE(email_ready(" no-at-sign ", "   ")) << "neither text is judged here";
    EXPECT_FALSE(email_ready("a@b", ""));
    // The length is taken after trimming: these eight characters hold the six digits needed, as
    // they might after a paste. Five or seven are refused.
    EXPECT_TRUE(code_ready(" 123456 "));
    EXPECT_FALSE(code_ready("12345"));
    EXPECT_FALSE(code_ready("1234567"));
    EXPECT_FALSE(password_ready("", "abcdefgh"));
    // The new password must have 8 to 128 characters, both ends allowed: 7 and 129 fail, 8 and 128
    // pass. The current one has no length rule and just must not be empty.
    EXPECT_FALSE(password_ready("old", "abcdefg"));
    EXPECT_TRUE(password_ready("old", "abcdefgh"));
    EXPECT_TRUE(password_ready("old", QString(128, 'x')));
    EXPECT_FALSE(password_ready("old", QString(129, 'x')));
    EXPECT_TRUE(password_ready("old", "пароль12")) << "characters, not bytes";
    EXPECT_TRUE(password_ready("old", QString::fromUtf8("😀😀😀😀😀😀😀😀"))) << "not UTF-16 units either";

    // Downloads wins even when the home folder is known as well. With neither, the result is empty
    // and no starting folder is proposed.
    EXPECT_EQ(settings_window::AccountTab::export_folder("/d", "/h"), "/d");
    EXPECT_EQ(settings_window::AccountTab::export_folder("", "/h"), "/h");
    EXPECT_EQ(settings_window::AccountTab::export_folder("", ""), "");
}

// --- Over the demo server -------------------------------------------------------------------------------

// The demo's media, with a real media cache on this computer behind it.
class CachedMedia : public store::Media {
public:
    // The two sources have separate jobs: calls for media go to `inner`, so the demo's pictures
    // still come from memory, while the storage page measures, limits and clears the files behind
    // `cache`.
    CachedMedia(std::shared_ptr<store::Media> inner, std::shared_ptr<cache::MediaCache> cache)
        : inner_(std::move(inner)), cache_(std::move(cache)) {}
    // Asks the inner media, so putting a cache behind the demo does not make it pass for a live
    // account.
    bool live() const override { return inner_->live(); }
    void photo(std::string id, bridge::Done<std::expected<std::string, QString>> done) override {
        inner_->photo(std::move(id), std::move(done));
    }
    void playable(std::string key, bridge::Done<std::expected<std::string, QString>> done) override {
        inner_->playable(std::move(key), std::move(done));
    }
    void kept(std::string key, store::MediaKind kind,
              bridge::Done<std::expected<std::string, QString>> done) override {
        inner_->kept(std::move(key), kind, std::move(done));
    }
    void fetched(std::string key, store::MediaKind kind, QString failure,
                 bridge::Done<std::expected<std::string, QString>> done) override {
        inner_->fetched(std::move(key), kind, std::move(failure), std::move(done));
    }
    void put_sticker(std::string path, std::string png,
                     bridge::Done<std::expected<std::string, QString>> done) override {
        inner_->put_sticker(std::move(path), std::move(png), std::move(done));
    }
    void put_photo(std::string upload_id, std::int64_t chat, std::string jpeg,
                   bridge::Done<std::expected<void, QString>> done) override {
        inner_->put_photo(std::move(upload_id), chat, std::move(jpeg), std::move(done));
    }
    // True whatever the inner media says, because the inner demo media has no cache on disk.
    bool cached() const override { return true; }
    std::shared_ptr<cache::MediaCache> cache() const override { return cache_; }
    // Applies both limits to the real cache and notes the pair, so the walk can check what a click
    // on the storage page sent on.
    void keep_within(std::uint64_t bytes, std::uint32_t days) override {
        cache_->set_size_limit(bytes);
        cache_->set_keep_days(days);
        limits.emplace_back(bytes, days);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> limits;

private:
    // The store's own pointer to the demo media is replaced by this wrapper, so this reference is
    // what keeps the demo media alive.
    std::shared_ptr<store::Media> inner_;
    std::shared_ptr<cache::MediaCache> cache_;
};

// Creates the folders on the way and writes `size` bytes. The stream is a temporary that closes at
// the end of its statement, so the file has its full size on disk when this returns. Only the size
// matters to the tests.
void put(const fs::path &file, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

// A file that is not there reads as an empty string and does not throw, so this can be called
// repeatedly inside a wait.
std::string read(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Empty when there is no such item, so a comparison with an expected text fails cleanly instead of
// going through a null pointer.
QString text_of(ui::testing::Harness &h, const QString &id) {
    auto *item = h.find(id);
    return item ? item->property("text").toString() : QString();
}

// Every shown tab of the open window, saved as "<prefix>-<tab number>".
void shoot_tabs(ui::testing::Harness &h, SettingsView &view, const std::string &suffix) {
    // The tiles are read in the language in force, and the ids are built from their translated
    // titles. The language must therefore not change during the loop.
    for (const auto &tile : view.tiles(0)) {
        const auto t = tile.value<settings_window::TabTile>();
        ASSERT_TRUE(h.click("settings-tab-" + t.title)) << t.title.toStdString();
        // A failed assertion here leaves just this helper; the test that called it goes on, with
        // the failure recorded.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-page-" + t.title); }));
        testing::settle();
        // Moves the pointer away from the tile just clicked, so that no hover state gets into the
        // picture.
        h.park_pointer();
        // Named by the tab's number and not its title, so the names of the pictures do not depend
        // on the language.
        h.screenshot(QStringLiteral("settings-%1-%2").arg(t.tab).arg(QString::fromStdString(suffix)));
    }
}

// On a desktop without a tray the window cannot wait there once closed: the switch is off and refuses a
// click, and says why, until a tray is found.
TEST(SettingsScenario, WithoutATrayTheTraySwitchIsOffAndSaysWhy) {
    // Two passes cover the four values: the light look in Russian, then the dark look in English.
    for (const bool light : {true, false}) {
        // Filled in the second pass only, and declared first in the loop body so that English
        // lasts until the window of that pass is gone.
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        wemb::settings::Settings initial;
        initial.language = light ? i18n::Lang::Russian : i18n::Lang::English;
        wemb::settings::Global global(initial);
        // The check below means something only if the stored choice is on: a switch that then
        // shows off must have been turned off by the lack of a tray.
        ASSERT_TRUE(global.get().tray);
        global.set_tray_available(false);
        // The context holds plain pointers, so `global` has to outlive the window. Being declared
        // before it, it is destroyed after it.
        ShellContext context;
        context.settings = &global;
        testing::OfflineWindow shown(light, context, {960, 640});
        shown.show();
        auto &h = shown.h;
        ASSERT_TRUE(h.press("ctrl-,"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "tray-switch"); }));
        // The same item is used again after the tray appears, so the page has to update its switch
        // in place and not build a new one.
        QQuickItem *toggle = h.find("tray-switch");
        EXPECT_FALSE(toggle->property("checked").toBool());
        EXPECT_FALSE(toggle->isEnabled());
        ASSERT_TRUE(testing::shown(h, "tray-missing"));
        EXPECT_EQ(text_of(h, "tray-missing"),
                  light ? "Эта рабочая среда не показывает трей: закрытое окно завершит программу."
                        : "This desktop shows no tray: closing the window quits the program.");
        // The result is not asserted, because the click is meant to have no effect. What counts is
        // the stored setting in the next check.
        h.click("tray-switch");
        EXPECT_TRUE(global.get().tray) << "the choice is kept for a desktop with a tray";
        h.park_pointer();
        h.screenshot(light ? "settings-no-tray-light-ru" : "settings-no-tray-dark-en");
        // The track as drawn, right of the thumb of a switch that is off.
        auto track = [&] {
            // The sample point lies at three quarters of the width and half the height, clear of
            // the thumb at the left. It is mapped from the switch to the scene and then multiplied
            // by the pixel ratio, because the grabbed image is in device pixels: at ratio 2, scene
            // point (100, 50) is image pixel (200, 100).
            testing::settle();
            const QImage drawn = h.window().grabWindow();
            const qreal ratio = drawn.devicePixelRatio();
            const QPointF at = toggle->mapToScene(QPointF(toggle->width() * 0.75, toggle->height() / 2));
            return drawn.pixelColor((at * ratio).toPoint());
        };
        // Taken before the tray is found, while the switch is both off and disabled. It is
        // compared at the end with the same switch off but enabled.
        const QColor disabled = track();

        global.set_tray_available(true);
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "tray-missing"); }));
        // No one has clicked since the tray was found, so this is the stored choice coming back
        // into view.
        EXPECT_TRUE(toggle->property("checked").toBool());
        // Turns the switch off, so that the colour comparison is between two switches that are off
        // and differ only in taking input.
        ASSERT_TRUE(h.click("tray-switch"));
        EXPECT_FALSE(global.get().tray);
        // A switch that takes no input does not look like one that is merely off.
        h.park_pointer();
        // The pixel is sampled again and again for up to three seconds, so the new colour need not
        // be there in the first frame.
        EXPECT_TRUE(testing::until([&] { return track() != disabled; }, std::chrono::seconds(3)))
            << disabled.name().toStdString() << " both";
    }
}

TEST(SettingsScenario, DemoWalksEveryTabAndSwitchesLanguageAndLookAtOnce) {
    // Declared first, so the folder is removed last, after the window and the settings that write
    // into it are gone.
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    // The autostart entry goes to this test's own folder.
    const char *old_config = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string before the variable is changed, since the pointer from `getenv` may not
    // survive `setenv`. An unset variable is kept apart from an empty one, so that it can be unset
    // again.
    const std::optional<std::string> kept_config =
        old_config ? std::optional(std::string(old_config)) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // The environment, the language and the theme belong to the whole process and would leak into
    // later tests. A destructor puts them back even when a failed assertion returns early. It is
    // declared before the window, so it runs after the window is gone.
    struct Restore {
        std::optional<std::string> value;
        ~Restore() {
            if (value)
                ::setenv("XDG_CONFIG_HOME", value->c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
            i18n::NOW = i18n::Lang::Russian;
            theme::init(false, 1.0);
        }
    } restore{kept_config};

    wemb::settings::Settings initial;
    // Set outright, because with no language chosen the interface follows the system, and the
    // Russian ids below would depend on the machine.
    initial.language = i18n::Lang::Russian;
    initial.look = wemb::settings::Look::Light;
    initial.path = root / "settings.json";
    wemb::settings::Global global(initial);
    update::Updates updates;
    // A waiting update is what makes the About tab offer its button. The test reads the button's
    // text and does not press it.
    updates.set(update::Ready{"0.1.3", root / "setup.exe", "", 0});

    ShellContext context;
    context.settings = &global;
    context.updates = &updates;
    context.log_folder = root / "logs";
    // The Account tile appears only with a people entity, which this backend supplies; the count
    // of seven tiles below depends on it.
    context.people = people::Backend::demo();
    testing::DemoWindow shown(true, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    // What the application root does on a change of the settings.
    QObject::connect(&global, &wemb::settings::Global::changed, &global, [&global] {
        // Without this connection the clicks on look and text size would change the stored
        // settings alone, and the palette check near the end would still see the light look.
        theme::init(global.get().look == wemb::settings::Look::Light, global.get().text);
    });
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));

    // The demo as it comes keeps its media in memory, and the Storage tab says so.
    auto &view = SettingsView::of(shell);
    ASSERT_TRUE(h.press("ctrl-,"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-tab-Хранилище"); }));
    ASSERT_TRUE(h.click("settings-tab-Хранилище"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "storage-state"); }));
    EXPECT_EQ(text_of(h, "storage-state"), "В демонстрации медиа не сохраняются на этом компьютере");
    h.park_pointer();
    h.screenshot("settings-storage-demo-ru-light");
    // The selected tab outlives the window, so the walk goes back to General before closing it.
    // The next opening is expected to start there.
    ASSERT_TRUE(h.click("settings-tab-Основные"));
    if (auto *r = ui::RootItem::of(shown.window.window()))
        r->dialogs()->close(1);
    // The media is swapped below with no settings window open, so the next opening takes its
    // figures from the new cache.
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

    // A real media cache: two photos, a voice message, and a download still under way.
    std::array<std::uint8_t, wemb_media::key_size> key{};
    auto media_cache = cache::MediaCache::create(root / "media", key);
    // Written straight into the cache's folders after the cache was made, so the measurement has
    // to find them there. The finished files add up to 3000 + 2000 + 1000 = 6000 bytes.
    put(root / "media" / "photos" / "p1", 3000);
    put(root / "media" / "photos" / "p2", 2000);
    put(root / "media" / "voice" / "v1", 1000);
    put(root / "media" / "videos" / "v2.part", 9000);
    // The wrapper takes its reference to the demo media before the next line replaces the store's
    // pointer.
    auto cached = std::make_shared<CachedMedia>(shown.store().media, media_cache);
    shown.store().media = cached;

    ASSERT_TRUE(h.press("ctrl-,"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-page-Основные"); }));
    EXPECT_EQ(view.selected, SettingsView::General);
    EXPECT_EQ(view.tiles(0).size(), 7) << "every tab";
    EXPECT_EQ(h.find("look-1")->property("selected").toBool(), true);
    // The demo has no visible autostart row, which is why the autostart checks further down call
    // the tab's entity directly.
    EXPECT_EQ(h.find("autostart") != nullptr && h.find("autostart")->isVisible(), !shell.session()->demo());
    h.park_pointer();
    h.screenshot("settings-0-ru-light");

    // Text size, the tray and autostart apply at once, and the whole file is written each time.
    ASSERT_TRUE(h.click("text-2"));
    EXPECT_FLOAT_EQ(global.get().text, 1.125f);
    EXPECT_EQ(h.find("text-2")->property("selected").toBool(), true);
    ASSERT_TRUE(h.click("tray-switch"));
    EXPECT_FALSE(global.get().tray);
    // Pushes out a write that may still be pending; without it the file read on the next line
    // could be older than the clicks.
    global.flush();
    const auto saved = wemb::settings::parse(read(root / "settings.json"));
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->text, 1.125f);
    EXPECT_FALSE(saved->tray);
    // A number from QML that names no switch reads as off and changes nothing, whichever way it asks.
    const wemb::settings::Settings before = global.get();
    // One number below the first flag and one past the last. Each is tried with both values, so a
    // stray number cannot slip through by matching what a switch already holds.
    for (const int stray : {-1, int(GeneralTab::Flag::Previews) + 1})
        for (const bool on : {true, false}) {
            view.general_tab()->set_flag(stray, on);
            EXPECT_FALSE(view.general_tab()->flag(stray, 0)) << stray;
        }
    EXPECT_EQ(global.get(), before);
    view.general_tab()->set_autostart(true);
    EXPECT_TRUE(system::starts_with_windows());
    // Started by the system, the program gets this argument, so the entry has to carry it and not
    // just the program's path.
    EXPECT_NE(read(root / "config" / "autostart" / "org.wemb.desktop.desktop").find("--hidden"),
              std::string::npos);
    EXPECT_TRUE(view.general_tab()->autostart(0));
    view.general_tab()->set_autostart(false);
    // Turning autostart off removes the entry altogether; it does not leave a disabled one behind.
    EXPECT_FALSE(fs::exists(root / "config" / "autostart" / "org.wemb.desktop.desktop"));

    // Notifications: the two switches keep their own values.
    ASSERT_TRUE(h.click("settings-tab-Уведомления"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "previews-switch"); }));
    ASSERT_TRUE(h.click("previews-switch"));
    ASSERT_TRUE(h.click("notifications-switch"));
    EXPECT_FALSE(global.get().previews);
    EXPECT_FALSE(global.get().notifications);
    EXPECT_FALSE(h.find("previews-switch")->property("checked").toBool());
    h.park_pointer();
    h.screenshot("settings-1-ru-light");

    // Privacy: at once on screen, then the server's answer. A refused change takes back only its own
    // field, and only while that field still holds what it set.
    ASSERT_TRUE(h.click("settings-tab-Приватность"));
    // The row has no choices to draw until its value is known, so the first choice showing up
    // means the answer has arrived.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "calls-0"); }))
        << "the window reads who may call";
    EXPECT_EQ(text_of(h, "blocked-value"), "Нет");
    ASSERT_TRUE(h.click("presence-switch"));
    // No wait comes before this check on purpose: the store has to change within the click itself.
    EXPECT_EQ(shown.store().lists.privacy.presence, false) << "shown before the answer";
    // None of the page's options would be refused, so a word that is not among them goes in
    // directly. The change to messages that follows is made while this refusal is still on its
    // way.
    view.privacy_tab()->change_privacy(store::PrivacyChange{store::PrivacyChange::Calls{"strangers"}});
    ASSERT_TRUE(h.click("messages-1"));
    EXPECT_EQ(shown.store().lists.privacy.messages, "friends");
    ASSERT_TRUE(
        testing::until([&] { return testing::toasts(h).contains("Выберите, кто может вам звонить."); }));
    // The refused field returns to the value it had before, while the two fields changed around it
    // keep theirs. Taking back the whole set of privacy values would undo those clicks too.
    ASSERT_TRUE(testing::until([&] { return shown.store().lists.privacy.calls == "everyone"; }));
    EXPECT_EQ(shown.store().lists.privacy.messages, "friends");
    EXPECT_EQ(shown.store().lists.privacy.presence, false);
    bool refused = false;
    // Sent through the store and not the tab, so that the test receives the answer itself and
    // knows when the refusal has come in.
    shown.store()
        .set_privacy(store::PrivacyChange{store::PrivacyChange::Calls{"strangers"}})
        .then(&shell, [&refused](store::Ack ack) { refused = !ack; });
    // The field now holds "nobody" and no longer "strangers". When the refusal arrives, the values
    // differ and nothing is taken back.
    ASSERT_TRUE(h.click("calls-2"));
    EXPECT_EQ(text_of(h, "calls-hint"), "Вам никто не сможет позвонить. Видеочаты групп это не затрагивает.");
    ASSERT_TRUE(testing::until([&] { return refused; }));
    testing::settle();
    EXPECT_EQ(shown.store().lists.privacy.calls, "nobody") << "the later choice stays";
    h.park_pointer();
    h.screenshot("settings-3-ru-light");

    // Storage: the cache measured (the download not counted), cleared after the question, measured again.
    ASSERT_TRUE(h.click("settings-tab-Хранилище"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "storage-clear"); }));
    EXPECT_EQ(text_of(h, "storage-total"), "6 КБ на этом компьютере");
    // One row for photos, with both files added up, and one for voice. Videos hold nothing but the
    // unfinished part and get no row.
    EXPECT_EQ(h.find_all("storage-row-").size(), 2);
    h.park_pointer();
    h.screenshot("settings-4-ru-light");
    ASSERT_TRUE(h.click("storage-limit-0"));
    EXPECT_EQ(global.get().media_limit, 1ull << 30);
    ASSERT_FALSE(cached->limits.empty());
    // Both limits are passed on together even when one is changed: 1 << 30 is 1,073,741,824 bytes,
    // and the days stay at 0.
    EXPECT_EQ(cached->limits.back(), std::pair(std::uint64_t(1) << 30, std::uint32_t(0)));
    ASSERT_TRUE(h.click("storage-clear"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    EXPECT_EQ(text_of(h, "confirm-action"), "Очистить 6 КБ");
    ASSERT_TRUE(h.click("confirm-action"));
    // The five pairs were there before the click as well. This wait works because confirming drops
    // the shown figures at once, so five pairs afterwards are those of the new measurement.
    ASSERT_TRUE(testing::until(
        [&] { return view.storage_tab()->storage && view.storage_tab()->storage->size() == 5; }));
    EXPECT_EQ(text_of(h, "storage-state"), "На этом компьютере пока ничего не хранится");
    EXPECT_FALSE(fs::exists(root / "media" / "photos" / "p1"));
    EXPECT_TRUE(fs::exists(root / "media" / "videos" / "v2.part")) << "a download under way stays";

    // Account: the demo's sessions; ending one asks first and the list follows the answer.
    ASSERT_TRUE(h.click("settings-tab-Аккаунт"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "device-end-demo-phone"); }));
    EXPECT_EQ(text_of(h, "account-email-row-value"), "demyan@example.com");
    EXPECT_FALSE(testing::shown(h, "device-end-demo-this"));
    EXPECT_EQ(text_of(h, "device-demo-phone-activity"), "3 часа назад");
    EXPECT_EQ(text_of(h, "device-demo-tablet-details"),
              "Wemb 2.3 · Android 15 · Вход через Ульмора · Санкт-Петербург");
    h.park_pointer();
    h.screenshot("settings-5-ru-light");
    ASSERT_TRUE(h.click("device-end-demo-phone"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    EXPECT_EQ(text_of(h, "confirm-title"), "Завершить сессию на iPhone Демьяна?");
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return testing::toasts(h).contains("Сессия завершена."); }));
    // The row goes after the answer, not at the click, so this needs its own wait.
    ASSERT_TRUE(testing::until([&] { return h.find("device-demo-phone") == nullptr; }));
    ASSERT_TRUE(h.click("devices-end-others"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-text"); }));
    // With the phone's session ended, the tablet's is the one other left, hence the singular
    // sentence.
    EXPECT_EQ(text_of(h, "confirm-text"),
              "Будет завершён сеанс на одном другом устройстве. Это устройство останется в аккаунте.");
    ASSERT_TRUE(h.click("confirm-cancel"));
    // Deleting the demo account changes nothing and says so; both dialogs close.
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
    // Waits above for the cancelled question to go, leaving the settings window alone, and then
    // brings the button into view so that the click can reach it.
    ASSERT_TRUE(testing::reveal(h, "settings-page-Аккаунт", "account-delete"));
    ASSERT_TRUE(h.click("account-delete"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(
        testing::until([&] { return testing::toasts(h).contains("Демонстрация. Данные не изменены."); }));
    EXPECT_EQ(shown.dialogs(), 0);

    // The window keeps its tab; About offers the waiting update and the log folder.
    ASSERT_TRUE(h.press("ctrl-,"));
    // The window was closed on Account and opens on it again, because the selection lives with the
    // shell and not with the window.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-page-Аккаунт"); }));
    ASSERT_TRUE(h.click("settings-tab-О приложении"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "about-update"); }));
    EXPECT_EQ(h.find("about-update")->property("title").toString(), "Перезапустить и обновить до 0.1.3");
    EXPECT_TRUE(testing::shown(h, "journal"));
    h.park_pointer();
    h.screenshot("settings-6-ru-light");
    // The shortcuts row closes the window first.
    ASSERT_TRUE(h.click("shortcuts"));
    // The row in the settings window and what it opens share the id "shortcuts", so finding the id
    // is not enough; the settings window must be gone as well.
    ASSERT_TRUE(testing::until(
        [&] { return h.find("shortcuts") != nullptr && h.find("settings-window") == nullptr; }));
    if (auto *r = ui::RootItem::of(shown.window.window()))
        r->dialogs()->close(5);
    testing::settle();

    // English and the dark look: the whole window switches at once, tile ids with it.
    ASSERT_TRUE(h.press("ctrl-,"));
    ASSERT_TRUE(h.click("settings-tab-Основные"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "language-2"); }));
    ASSERT_TRUE(h.click("language-2"));
    EXPECT_EQ(i18n::NOW.load(), i18n::Lang::English);
    // The ids contain translated titles, so a tile under its English id shows that the open window
    // was redrawn without being reopened.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "settings-tab-General"); }));
    EXPECT_EQ(text_of(h, "settings-title"), "General");
    ASSERT_TRUE(h.click("look-0"));
    EXPECT_EQ(global.get().look, wemb::settings::Look::Dark);
    EXPECT_FALSE(ui::palette().background == theme::Palette::light().background);
    shoot_tabs(h, view, "en-dark");
    ASSERT_TRUE(h.click("settings-tab-Privacy"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "blocked-value"); }));
    EXPECT_EQ(text_of(h, "blocked-value"), "None") << "nobody is blocked";
    // About's Terms of Use is the English page; when no browser takes it, its address goes to the
    // clipboard and a toast says so.
    std::vector<QUrl> asked;
    // Takes the place of the system's handler, so no browser starts during the test. Returning
    // false plays a system where nothing took the address.
    view.about_tab()->open_url = [&](const QUrl &url) {
        asked.push_back(url);
        return false;
    };
    ASSERT_TRUE(h.click("settings-tab-About"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "about-terms"); }));
    ASSERT_TRUE(h.click("about-terms"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].toString().endsWith("/en/terms")) << asked[0].toString().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), asked[0].toString());
    view.about_tab()->open_site(int(AboutTab::Page::Site) + 1);
    EXPECT_EQ(asked.size(), 1u) << "a number that names no page opens nothing";
    // The toast ends with the full address, so its opening words and the page's path are checked
    // instead of the whole text.
    EXPECT_TRUE(testing::until([&] {
        for (const QString &toast : testing::toasts(h))
            if (toast.startsWith("No browser opened. The address was copied: ") &&
                toast.contains("/en/terms"))
                return true;
        return false;
    })) << testing::toasts(h).join('|').toStdString();
    // The earlier handler refers to `asked`, a local that is destroyed before the window and its
    // view. This one captures nothing and can stay on the view.
    view.about_tab()->open_url = [](const QUrl &) { return true; };
    ASSERT_TRUE(h.click("settings-tab-General"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "language-0"); }));
    ASSERT_TRUE(h.click("language-0"));
    EXPECT_EQ(global.get().language, std::nullopt) << "as in the system: null in the file";
    global.flush();
    EXPECT_NE(read(root / "settings.json").find("\"language\": null"), std::string::npos);
}

// --- The Account tab against the account service ---------------------------------------------------------

using HttpReply = wemb_http::testing::Reply;
using wemb_http::testing::Seen;

// Runs the Account tab against a loopback server. Requests go through the sign-in service first,
// then the token check, then the replies a test has set, then the defaults. The server's handler
// and the tests share `answers` and `bodies`, which is what the mutex guards.
class LiveAccount : public ::testing::Test {
protected:
    void SetUp() override {
        wemb_http::testing::pki();
        server = std::make_unique<wemb_http::testing::TestServer>([this](const Seen &s) {
            // Comes before the token check, because signing in cannot carry a token yet.
            if (s.target.starts_with("/auth") || s.target == "/me")
                return service.handle(s);
            std::lock_guard lock(mutex);
            if (s.authorization != "Bearer " + service.access)
                return HttpReply{401, R"({"message":"unauthorised"})"};
            // Recorded before a reply is chosen, so refused requests are in the list too; the
            // e-mail test counts on that for its two confirmations. A POST has to carry JSON, as
            // parsing anything else throws.
            if (s.method == "POST")
                bodies.emplace_back(s.target, nlohmann::json::parse(s.body));
            // A reply set by a test beats the defaults below and stays in force until it is
            // replaced, so repeated requests get the same one.
            if (auto canned = answers.find(s.target); canned != answers.end())
                return canned->second;
            if (s.target == "/account")
                return HttpReply{200, account.dump()};
            if (s.target == "/friends")
                return HttpReply{200, R"({"code":"c1","friends":[],"incoming":[],"outgoing":[]})"};
            if (s.target == "/account/sessions")
                return HttpReply{200, sessions.dump()};
            return HttpReply{404, R"({"message":"Не найдено."})"};
        });
        const auto failed = testing::sign_in_loopback(accounts, *rt, server->port());
        ASSERT_FALSE(failed) << *failed;

        ShellContext context;
        context.people = people::Backend::live(*accounts);
        // Replaces the system's save prompt. It notes the proposed folder and name and answers at
        // once with `save_to`, so a test has to set that before it clicks.
        context.ask_save = [this](QString folder, QString name,
                                  std::function<void(std::optional<QString>)> done) {
            asked.emplace_back(folder, name);
            done(save_to);
        };
        shown.emplace(false, context);
        shown->show();
        // The tab is opened after the account has been read, so the tests do not see the wording
        // for an unknown account.
        ASSERT_TRUE(testing::until([&] { return shown->shell.people()->account().has_value(); }));
        settings_window::SettingsView::of(shown->shell).open();
        auto &view = SettingsView::of(shown->shell);
        view.select(SettingsView::Account);
        // The other session's button needs the loaded session list, so each test starts with that
        // first read already done.
        ASSERT_TRUE(testing::until([&] { return testing::shown(shown->h, "device-end-s2"); }));
    }
    void TearDown() override {
        // A failure in SetUp can come before the window exists, and TearDown runs all the same.
        if (!shown)
            return;
        if (auto *root = ui::RootItem::of(shown->window.window()))
            root->dialogs()->close(10);
        testing::settle();
        // Takes the shell away from the QML tree before the shell is destroyed, so that no binding
        // reads it on the way down. The dialogs are closed first because they use it too.
        shown->h.root()->setProperty("shell", QVariant());
        testing::settle();
        shown.reset();
    }
    void answer(const std::string &target, HttpReply r) {
        std::lock_guard lock(mutex);
        answers[target] = std::move(r);
    }
    void forget(const std::string &target) {
        std::lock_guard lock(mutex);
        answers.erase(target);
    }
    // Copies the bodies under the lock in order of arrival, so `back()` is the latest request to
    // that target.
    std::vector<nlohmann::json> sent(const std::string &target) {
        std::lock_guard lock(mutex);
        std::vector<nlohmann::json> out;
        for (const auto &[t, body] : bodies)
            if (t == target)
                out.push_back(body);
        return out;
    }
    // Matches the exact target, so requests to end a session, whose target starts the same way,
    // are not counted as reads of the list.
    std::size_t session_reads() {
        std::size_t n = 0;
        for (const auto &s : server->seen())
            n += s.target == "/account/sessions";
        return n;
    }
    // The state object of the topmost dialog; null when no dialog is open or the top one has no
    // such property. Call it once the e-mail or password dialog shows.
    account_settings::Change *change() {
        auto *root = ui::RootItem::of(shown->window.window());
        auto *top = root ? root->dialogs()->top() : nullptr;
        return top ? top->property("change").value<account_settings::Change *>() : nullptr;
    }
    bool toast(const QString &text) {
        return testing::until([&] { return testing::toasts(shown->h).contains(text); });
    }
    int dialogs() {
        auto *root = ui::RootItem::of(shown->window.window());
        return root ? root->dialogs()->count() : 0;
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // window goes before the accounts it uses, the accounts before the server, and the runtime
    // after them all.
    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 1);
    wemb_session::testing::AccountService service;
    std::mutex mutex;
    nlohmann::json account =
        nlohmann::json::parse(R"({"user":{"id":"u1","full_name":"Анна"},"has_password":true})");
    nlohmann::json sessions = nlohmann::json::parse(R"({"sessions":[
        {"id":"s1","current":true,"login_method":"email","platform":"linux","app_version":"0.1.2"},
        {"id":"s2","current":false,"login_method":"device","platform":"android","device_name":"Pixel"}]})");
    std::map<std::string, HttpReply> answers;
    std::vector<std::pair<std::string, nlohmann::json>> bodies;
    std::unique_ptr<wemb_http::testing::TestServer> server;
    std::optional<wemb_session::Accounts> accounts;
    std::optional<testing::OfflineWindow> shown;
    std::vector<std::pair<QString, QString>> asked;
    // With no value the prompt counts as cancelled, which is the state each test starts in.
    std::optional<QString> save_to;
};

TEST_F(LiveAccount, EmailIsAddedWithTheCodeFromTheLetterAndARefusedCodeKeepsTheToken) {
    auto &h = shown->h;
    EXPECT_EQ(text_of(h, "account-email-row-value"), "Не добавлена");
    EXPECT_EQ(text_of(h, "account-email"), "Добавить");
    h.park_pointer();
    h.screenshot("settings-account-ru-dark");
    ASSERT_TRUE(h.click("account-email"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "email-send"); }));
    auto *c = change();
    ASSERT_NE(c, nullptr);
    // The second field asks for the current password, which is sent along with the new address in
    // the first request.
    EXPECT_EQ(c->second()->placeholder(), "Текущий пароль");
    EXPECT_FALSE(h.find("email-send")->isEnabled());

    // A refusal stays in the dialog with the typed texts.
    answer("/account/email", HttpReply{400, R"({"message":"Почта уже занята."})"});
    // The spaces around the address are deliberate: the field keeps them as typed, while the
    // request checked below carries the address without them.
    c->first()->edited(QStringLiteral("  ann@example.org "), 3);
    c->second()->edited(QStringLiteral("secret pw"), 9);
    ASSERT_TRUE(testing::until([&] { return h.find("email-send")->isEnabled(); }));
    ASSERT_TRUE(h.click("email-send"));
    ASSERT_TRUE(testing::until([&] { return text_of(h, "account-step-failure") == "Почта уже занята."; }));
    EXPECT_EQ(c->first()->text(), "  ann@example.org ");

    answer("/account/email", HttpReply{200, R"({"state":"tok-1"})"});
    // Sent again without retyping, which works because the refusal left both fields alone.
    ASSERT_TRUE(h.click("email-send"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "email-confirm"); }));
    EXPECT_EQ(sent("/account/email").back(),
              nlohmann::json({{"email", "ann@example.org"}, {"password", "secret pw"}}));
    EXPECT_EQ(text_of(h, "account-step-note"),
              "Отправили на ann@example.org. Если письма нет, проверьте «Спам».");
    EXPECT_FALSE(testing::shown(h, "account-step-failure")) << "a new request clears the refusal";
    h.park_pointer();
    h.screenshot("settings-email-code-ru-dark");

    answer("/account/email/confirm", HttpReply{400, R"({"message":"Неверный код."})"});
    // Eight characters with the spaces, six digits without them: enough to enable the button, and
    // the request carries the digits alone.
    c->code()->edited(QStringLiteral(" 111111 "), 8);
    ASSERT_TRUE(testing::until([&] { return h.find("email-confirm")->isEnabled(); }));
    ASSERT_TRUE(h.click("email-confirm"));
    ASSERT_TRUE(testing::until([&] { return text_of(h, "account-step-failure") == "Неверный код."; }));
    answer(
        "/account/email/confirm",
        HttpReply{
            200, R"({"user":{"id":"u1","full_name":"Анна"},"email":"ann@example.org","has_password":true})"});
    c->code()->edited(QStringLiteral("222222"), 6);
    ASSERT_TRUE(h.click("email-confirm"));
    ASSERT_TRUE(toast("Почта изменена"));
    const auto confirms = sent("/account/email/confirm");
    ASSERT_EQ(confirms.size(), 2u);
    // Both attempts carry the same state, so a wrong code does not cost the user a new letter.
    EXPECT_EQ(confirms[0], nlohmann::json({{"state", "tok-1"}, {"code", "111111"}}));
    EXPECT_EQ(confirms[1], nlohmann::json({{"state", "tok-1"}, {"code", "222222"}}));
    // The server's account reply in this fixture still has no e-mail, so the new value in the row
    // has to come from the answer to the confirmation.
    ASSERT_TRUE(testing::until([&] { return text_of(h, "account-email-row-value") == "ann@example.org"; }));
    EXPECT_EQ(dialogs(), 1) << "only the e-mail dialog closed";
}

TEST_F(LiveAccount, PasswordChangeReloadsTheSessionsAndEndingOneCanFail) {
    auto &h = shown->h;
    ASSERT_TRUE(h.click("account-password"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "password-save"); }));
    auto *c = change();
    ASSERT_NE(c, nullptr);
    c->first()->edited(QStringLiteral("old pw"), 6);
    // Five characters, below the minimum of eight, so the button stays disabled even with the
    // current password filled in.
    c->second()->edited(QStringLiteral("short"), 5);
    testing::settle();
    EXPECT_FALSE(h.find("password-save")->isEnabled());
    // 2 is Qt Quick's `TextInput.Password`, which draws a mask character for each one typed.
    EXPECT_EQ(h.find("account-first")->property("echoMode").toInt(), 2) << "masked";
    answer("/account/password", HttpReply{403, R"({"message":"Неверный пароль."})"});
    c->second()->edited(QStringLiteral("новый пароль"), 12);
    ASSERT_TRUE(testing::until([&] { return h.find("password-save")->isEnabled(); }));
    ASSERT_TRUE(h.click("password-save"));
    ASSERT_TRUE(testing::until([&] { return text_of(h, "account-step-failure") == "Неверный пароль."; }));
    h.park_pointer();
    h.screenshot("settings-password-refused-ru-dark");

    // Taken after the refused attempt and before the accepted one. Opening the tab has already
    // read the list, so the check below is for exactly one more read and not for a fixed count.
    const std::size_t reads = session_reads();
    answer("/account/password", HttpReply{200, "{}"});
    ASSERT_TRUE(h.click("password-save"));
    ASSERT_TRUE(toast("Пароль изменён. Остальные устройства вышли из аккаунта."));
    EXPECT_EQ(sent("/account/password").back(),
              nlohmann::json({{"current_password", "old pw"}, {"new_password", "новый пароль"}}));
    ASSERT_TRUE(testing::until([&] { return session_reads() == reads + 1; }));
    EXPECT_EQ(dialogs(), 1);

    // Ending the other session: refused first (the row stays), then done.
    answer("/account/sessions/revoke", HttpReply{500, R"({"message":"Сервис занят."})"});
    ASSERT_TRUE(testing::press(h, "device-end-s2"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    EXPECT_EQ(text_of(h, "confirm-title"), "Завершить сессию на Pixel?");
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(toast("Сервис занят."));
    EXPECT_TRUE(testing::shown(h, "device-end-s2"));
    // The answer carries the sessions that remain, here just this device, and the list on screen
    // follows it.
    answer("/account/sessions/revoke", HttpReply{200, R"({"sessions":[{"id":"s1","current":true}]})"});
    ASSERT_TRUE(h.click("devices-end-others"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(toast("Все другие сессии завершены."));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "devices-none"); }));
    // Ending the others is one request that names no session, unlike ending a single one from its
    // row.
    EXPECT_EQ(sent("/account/sessions/revoke").back(), nlohmann::json({{"others", true}}));
}

TEST_F(LiveAccount, ExportSavesTheDataWhereChosenAndSaysWhenItCannot) {
    auto &h = shown->h;
    QTemporaryDir dir;
    // Refused: only the toast, no save prompt.
    answer("/profile/export", HttpReply{503, R"({"message":"Попробуйте позже."})"});
    ASSERT_TRUE(h.click("account-export"));
    ASSERT_TRUE(toast("Попробуйте позже."));
    // The data is fetched before the prompt opens, so a refusal does not first make the user pick
    // a file.
    EXPECT_TRUE(asked.empty());

    // Saved over an older file; the prompt proposes the name.
    const QString path = dir.filePath("copy.json");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older and longer content");
    old.close();
    save_to = path;
    answer("/profile/export", HttpReply{200, R"({"data":{"name":"Анна","friends":[1]}})"});
    ASSERT_TRUE(h.click("account-export"));
    ASSERT_TRUE(toast("Копия данных сохранена"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, "wemb-data.json");
    // Just the content of "data" is written, not its wrapper. It is indented by two spaces and
    // keeps the order of the reply, with the name before the friends.
    EXPECT_EQ(read(path.toStdString()), "{\n  \"name\": \"Анна\",\n  \"friends\": [\n    1\n  ]\n}");

    // No data: the file holds null. A cancelled prompt writes nothing; an unwritable path says so.
    answer("/profile/export", HttpReply{200, "{}"});
    ASSERT_TRUE(h.click("account-export"));
    // Four bytes replace the longer text saved before. The exact match shows that the file is cut
    // to its new content and no tail of the old one remains.
    ASSERT_TRUE(testing::until([&] { return read(path.toStdString()) == "null"; }));
    save_to.reset();
    ASSERT_TRUE(h.click("account-export"));
    // The third prompt after two that led to a file. Waiting for it makes sure the cancelled
    // export has run before `save_to` is set again.
    ASSERT_TRUE(testing::until([&] { return asked.size() == 3; }));
    // The folder in this path does not exist and the export does not create it, so opening the
    // file fails.
    save_to = dir.filePath("missing/copy.json");
    ASSERT_TRUE(h.click("account-export"));
    ASSERT_TRUE(toast("Не удалось сохранить файл"));
    // Neither the cancelled export nor the failed one touched the file saved earlier.
    EXPECT_EQ(read(path.toStdString()), "null");
}

} // namespace settings_test
} // namespace wemb::shell
