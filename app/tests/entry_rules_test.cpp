#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/entry.hpp"
#include "app/root.hpp"
#include "app/run.hpp"
#include "app/window.hpp"
#include "store/tests/support.hpp"
#include "text/i18n.hpp"

#include <fstream>
#include <unistd.h>

namespace wemb::entry {
namespace {

using namespace std::chrono_literals;
using Kind = session::Session::PhaseKind;
using session::LetterKind;

TEST(EntryRules, EmailRule) {
    struct Case {
        const char *email;
        bool valid;
    } cases[] = {
        {"ann@example.com", true},
        {"  ann@example.com\t", true},
        {"@example.com", false},
        {"ann.example.com", false},
        {"ann@example", false},
        {"ann.b@example", false},
        {"a@.", true},
        {"a@b@c.d", true},
        {"a@b.c@d", false},
        {"", false},
        {"   ", false},
        {"ан@почта.рф", true},
        {"\u00A0a@b.c\u2003", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(email_valid(QString::fromUtf8(c.email)), c.valid) << c.email;
}

TEST(EntryRules, PasswordCountsCharactersAsTyped) {
    EXPECT_FALSE(password_valid(QString::fromUtf8("пароль1"))); // 7 Cyrillic characters, 14 bytes
    EXPECT_TRUE(password_valid(QString::fromUtf8("пароль12"))); // 8
    EXPECT_TRUE(password_valid(QString(128, u'x')));
    EXPECT_FALSE(password_valid(QString(129, u'x')));
    EXPECT_TRUE(password_valid(QStringLiteral("  abcd  "))); // white space counts
    EXPECT_FALSE(password_valid(QString::fromUtf8("😀😀😀😀"))); // 4 characters in 8 UTF-16 units
    EXPECT_TRUE(password_valid(QString::fromUtf8("😀😀😀😀😀😀😀😀")));
}

TEST(EntryRules, CodeKeepsSixDigits) {
    EXPECT_EQ(code_digits(QStringLiteral("12a3 4")), QStringLiteral("1234"));
    EXPECT_EQ(code_digits(QString::fromUtf8("１２３４５６")), QStringLiteral("123456"));
    EXPECT_EQ(code_digits(QStringLiteral("12345678")), QStringLiteral("123456"));
    EXPECT_EQ(code_digits(QString::fromUtf8("٣")), QString()); // other scripts' digits are not taken
}

TEST(EntryRules, CountdownRoundsDown) {
    const store::Instant sent{std::chrono::hours(1)};
    EXPECT_EQ(seconds_left(sent, sent), 59);
    EXPECT_EQ(seconds_left(sent, sent + 400ms), 59);
    EXPECT_EQ(seconds_left(sent, sent + 59s), 1);
    EXPECT_EQ(seconds_left(sent, sent + 59500ms), 0);
    EXPECT_EQ(seconds_left(sent, sent + 10min), 0);
}

TEST(EntryRules, Readiness) {
    const QString good = QStringLiteral("ann@example.com"), pw = QStringLiteral("12345678");
    struct Case {
        const char *what;
        Step step;
        bool ready;
    } cases[] = {
        {"start", {.screen = Screen::Start}, false},
        {"sign-in, one character",
         {.screen = Screen::SignIn, .email = QStringLiteral(" a "), .password = QStringLiteral("x")},
         true},
        {"sign-in, no password", {.screen = Screen::SignIn, .email = good}, false},
        {"sign-in, spaces for e-mail",
         {.screen = Screen::SignIn, .email = QStringLiteral("  "), .password = pw},
         false},
        {"sign-in while busy",
         {.busy = true, .screen = Screen::SignIn, .email = good, .password = pw},
         false},
        {"name of spaces", {.screen = Screen::Name, .name = QStringLiteral("   ")}, false},
        {"name", {.screen = Screen::Name, .name = QStringLiteral(" Аня ")}, true},
        {"credentials",
         {.screen = Screen::Credentials, .email = good, .password = pw, .consented = true},
         true},
        {"credentials, no consent", {.screen = Screen::Credentials, .email = good, .password = pw}, false},
        {"credentials, short password",
         {.screen = Screen::Credentials,
          .email = good,
          .password = QStringLiteral("1234567"),
          .consented = true},
         false},
        {"credentials, bad e-mail",
         {.screen = Screen::Credentials, .email = QStringLiteral("ann@x"), .password = pw, .consented = true},
         false},
        {"reset", {.screen = Screen::Reset, .email = good}, true},
        {"reset, bad e-mail", {.screen = Screen::Reset, .email = QStringLiteral("ann")}, false},
        {"registration code",
         {.letter = LetterKind::SignUp, .screen = Screen::Start, .code = QStringLiteral("123456")},
         true},
        {"registration code, five", {.letter = LetterKind::SignUp, .code = QStringLiteral("12345")}, false},
        {"reset code without password",
         {.letter = LetterKind::Reset, .code = QStringLiteral("123456")},
         false},
        {"reset code and password",
         {.letter = LetterKind::Reset, .password = pw, .code = QStringLiteral("123456")},
         true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ready(c.step), c.ready) << c.what;
}

TEST(EntryRules, StepKeysAndTheCodeView) {
    EXPECT_EQ(step_key({.phase = Kind::Restoring, .screen = Screen::SignIn}), "waiting");
    EXPECT_EQ(step_key({.phase = Kind::Failed}), "waiting");
    EXPECT_EQ(step_key({.phase = Kind::Ready}), "waiting");
    EXPECT_EQ(step_key({.screen = Screen::Credentials}), "Credentials");
    EXPECT_EQ(step_key({.letter = LetterKind::SignUp, .screen = Screen::Credentials}), "letter");

    const QString address = QStringLiteral("ann@example.com");
    View sign_up = view_of({.letter = LetterKind::SignUp}, {}, address, 59, {});
    EXPECT_EQ(sign_up.title.toStdString(), "Код из письма");
    EXPECT_EQ(sign_up.subtitle.toStdString(),
              "Отправили на ann@example.com. Если письма нет, проверьте «Спам»");
    EXPECT_EQ(sign_up.countdown.toStdString(), "Отправить снова через 0:59");
    EXPECT_TRUE(sign_up.back);
    EXPECT_FALSE(sign_up.reset);
    EXPECT_EQ(view_of({.letter = LetterKind::SignUp}, {}, address, 7, {}).countdown.toStdString(),
              "Отправить снова через 0:07");
    EXPECT_TRUE(view_of({.letter = LetterKind::SignUp}, {}, address, 0, {}).countdown.isEmpty());

    View reset = view_of({.letter = LetterKind::Reset}, QStringLiteral("Неверный код."), address, 30, {});
    EXPECT_EQ(reset.title.toStdString(), "Код и новый пароль");
    EXPECT_TRUE(reset.reset);
    EXPECT_EQ(reset.notice.toStdString(), "Неверный код.");

    View failed = view_of({.phase = Kind::Failed}, {}, {}, 0, QStringLiteral("Нет ответа"));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.failure.toStdString(), "Нет ответа");
    EXPECT_FALSE(failed.back);

    EXPECT_FALSE(view_of({.screen = Screen::Start}, {}, {}, 0, {}).back);
    EXPECT_TRUE(view_of({.screen = Screen::Reset}, {}, {}, 0, {}).back);

    i18n::NOW = i18n::Lang::English;
    View english = view_of({.letter = LetterKind::SignUp}, {}, address, 7, {});
    i18n::NOW = i18n::Lang::Russian;
    EXPECT_EQ(english.countdown.toStdString(), "Send again in 0:07");
    EXPECT_EQ(english.title.toStdString(), "Code from the Email");
}

TEST(EntryRules, DocumentLinksAreHttpsInTheInterfacesLanguage) {
    EXPECT_TRUE(terms_url().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(terms_url().endsWith(QStringLiteral("/ru/terms")));
    EXPECT_TRUE(privacy_url().endsWith(QStringLiteral("/ru/privacy")));
    i18n::NOW = i18n::Lang::English;
    EXPECT_TRUE(terms_url().endsWith(QStringLiteral("/en/terms")));
    EXPECT_TRUE(privacy_url().endsWith(QStringLiteral("/en/privacy")));
    i18n::NOW = i18n::Lang::Russian;
}

} // namespace
} // namespace wemb::entry

namespace wemb::app {
namespace {

TEST(WindowRoot, DeviceLabel) {
    EXPECT_EQ(device_label("lab-pc"), "Linux \u00B7 lab-pc");
    EXPECT_EQ(device_label(nullptr), "Linux \u00B7 ");
    EXPECT_EQ(device_label(""), "Linux \u00B7 ");
    EXPECT_EQ(device_label("bad\xff"), "Linux \u00B7 ");

    const std::string seventy(70, 'x');
    EXPECT_EQ(device_label(seventy.c_str()), "Linux \u00B7 " + std::string(56, 'x'));
    // Cut by characters, never inside one: 56 Cyrillic letters of 2 bytes each.
    std::string cyrillic;
    for (int i = 0; i < 70; ++i)
        cyrillic += "ж";
    const std::string cut = device_label(cyrillic.c_str());
    EXPECT_EQ(QString::fromStdString(cut).toUcs4().size(), 64);
    EXPECT_EQ(cut.substr(cut.size() - 2), "ж");
}

TEST(WindowRoot, TheDeviceIsThisLinuxComputer) {
    // The computer's name comes from the system, not from an environment variable nobody exports.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    ASSERT_NE(name[0], '\0');
    ::unsetenv("HOSTNAME");
    ::unsetenv("COMPUTERNAME");
    EXPECT_EQ(host_name(), name);
    const auto record = device();
    EXPECT_EQ(record.platform, "linux");
    EXPECT_EQ(record.name, device_label(name));
    EXPECT_EQ(record.name, "Linux \u00B7 " + std::string(name).substr(0, 56));
    EXPECT_EQ(record.app_version, "0.1.2");
}

TEST(AppRoot, LightOrDark) {
    EXPECT_FALSE(light_for(settings::Look::Dark, true));
    EXPECT_TRUE(light_for(settings::Look::Light, false));
    EXPECT_TRUE(light_for(settings::Look::System, true));
    EXPECT_FALSE(light_for(settings::Look::System, false));
}

TEST(UiStartUp, WindowSizeAndHiddenStart) {
    EXPECT_EQ(window_size(std::nullopt), QSize(1280, 800));
    EXPECT_EQ(window_size(std::pair<float, float>{1600, 900}), QSize(1600, 900));
    EXPECT_EQ(window_size(std::pair<float, float>{0, 900}), QSize(1280, 800));
    EXPECT_EQ(window_size(std::pair<float, float>{-5, 900}), QSize(1280, 800));
    EXPECT_EQ(window_size(std::pair<float, float>{INFINITY, 900}), QSize(1280, 800));
    EXPECT_EQ(window_size(std::pair<float, float>{NAN, 900}), QSize(1280, 800));

    settings::Settings tray_mode, no_tray;
    no_tray.tray = false;
    LaunchOptions hidden, hidden_tray;
    hidden.hidden = true;
    hidden_tray.hidden = hidden_tray.tray = true;
    EXPECT_TRUE(starts_hidden(hidden, false, tray_mode));
    EXPECT_FALSE(starts_hidden(hidden, false, no_tray));
    EXPECT_FALSE(starts_hidden(hidden, true, tray_mode)); // "--api=" without "--tray"
    EXPECT_TRUE(starts_hidden(hidden_tray, true, tray_mode));
    EXPECT_FALSE(starts_hidden(LaunchOptions{}, false, tray_mode));
}

TEST(UiStartUp, SettingsAtStart) {
    wemb_store::testing::TempDir home;
    const auto path = home / "settings.json";

    // No file: the defaults with the path, so that the first change writes one.
    auto fresh = start_settings(false, path, false);
    EXPECT_EQ(fresh.path, path);
    EXPECT_EQ(fresh.look, settings::Look::Dark);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Not JSON: the defaults, and the file stays as it is.
    std::ofstream(path) << "{not json";
    auto broken = start_settings(false, path, false);
    EXPECT_EQ(broken.text, 1.0f);
    EXPECT_EQ(wemb_store::testing::file_bytes(path), "{not json");

    // A scale of 1.2 starts at 1.25; "--theme=light" makes the record light.
    std::ofstream(path, std::ios::trunc) << R"({"look": "system", "text": 1.2})";
    auto stored = start_settings(false, path, true);
    EXPECT_EQ(stored.text, 1.25f);
    EXPECT_EQ(stored.look, settings::Look::Light);

    // "--api=": nothing is read and nothing can be written.
    auto api = start_settings(true, path, false);
    EXPECT_FALSE(api.path);
    EXPECT_EQ(api.text, 1.0f);
}

} // namespace
} // namespace wemb::app
