// The window from the first frame to the signed-in placeholder: the real account-service client over
// the loopback HTTPS service, the real keyring, stores over real database files.
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "app/root.hpp"
#include "app/window.hpp"
#include "model/tests/session_fixture.hpp"
#include "shell/dock/dock.hpp"
#include "shell/shell.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

namespace wemb::app {
namespace {

using namespace std::chrono_literals;
using Kind = session::Session::PhaseKind;
using entry::Screen;
namespace fs = std::filesystem;

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = wemb_session::testing::Keyring::missing(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(model_testing::keyring()->ready()) << "the keyring daemon did not come up";
        wemb_http::testing::pki();
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        auto made = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        ASSERT_TRUE(made);
        http = std::make_shared<model_testing::NotingHttp>(
            std::make_shared<wemb_http::ClientHttp>(std::move(*made)));
        service_server = std::make_unique<wemb_http::testing::TestServer>(
            [this](const wemb_http::testing::Seen &s) { return service.handle(s); });
        server.api = "https://127.0.0.1:" + std::to_string(service_server->port());
        for (const char *entry : {"refresh", "database-u1"})
            (void)server.secret(entry).clear();
        theme::init(false, 1.0);
        i18n::NOW = i18n::Lang::Russian;
    }

    void TearDown() override {
        close_cores();
        if (harness)
            harness->window().setSource(QUrl());
        root = {};
        harness.reset();
        i18n::NOW = i18n::Lang::Russian;
        // Answers still on their way find their session gone.
        wait([] { return false; }, 50ms);
    }

    // The window as the start-up builds it, over the test's clock; `demo` as "--demo".
    void open(bool demo = false, ShellFactory shells = placeholder_shell()) {
        harness = std::make_unique<ui::testing::Harness>();
        install(harness->engine());
        RootInputs inputs;
        inputs.server = server;
        inputs.scratch = home.path() / "scratch";
        inputs.demo = demo;
        inputs.settings = &global;
        inputs.stores.clock = clock;
        inputs.stores.opener = openings.opener();
        inputs.stores.watch_network = false;
        inputs.http = http;
        inputs.shells = std::move(shells);
        root = build_root(std::move(inputs), &harness->window());
        ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Wemb/App/Main.qml")),
                                  {{QStringLiteral("app"), QVariant::fromValue<QObject *>(root.app.get())}},
                                  QSize(1280, 800)));
    }

    bool wait(const std::function<bool()> &condition, std::chrono::milliseconds limit = 20s) {
        return harness ? harness->wait_until(condition, limit) : false;
    }
    session::Session &session() { return *root.session; }
    entry::Entry &entry() { return *root.app->entry(); }
    bool idle() {
        return wait([this] { return !session().busy(); });
    }
    bool phase_is(Kind kind) {
        return wait([this, kind] { return !session().busy() && session().phase_kind() == kind; });
    }
    // The element `id` is in the window and shown.
    bool shown(const QString &id) {
        QCoreApplication::processEvents();
        auto *item = harness->find(id);
        return item != nullptr && item->isVisible();
    }
    bool shows(const QString &id) {
        return wait([&] { return shown(id); }, 5s);
    }
    bool enabled(const QString &id) {
        QCoreApplication::processEvents();
        auto *item = harness->find(id);
        return item != nullptr && item->isEnabled();
    }
    QString text_of(const QString &id) {
        QCoreApplication::processEvents();
        auto *item = harness->find(id);
        return item ? item->property("text").toString() : QString();
    }
    // Clicks into an input and types, as a user does.
    void type_into(const QString &id, const QString &text) {
        ASSERT_TRUE(harness->click(id)) << id.toStdString();
        harness->type(text);
        QCoreApplication::processEvents();
    }
    void advance(std::chrono::nanoseconds by) {
        clock->advance(by);
        QCoreApplication::processEvents();
    }
    QString shot(const QString &name) { return harness->screenshot(name); }

    // The signed-in store's core is shut down so nothing of it runs on.
    void close_cores() {
        if (root.session && !root.session->demo())
            model_testing::close_cores(root.session.get(),
                                       [this](const std::function<bool()> &ready) { return wait(ready); });
    }

    wemb_store::testing::TempDir home;
    wemb::account::Server server{"https://api.test", std::nullopt};
    model_testing::SessionService service;
    std::shared_ptr<model_testing::NotingHttp> http;
    std::unique_ptr<wemb_http::testing::TestServer> service_server;
    model_testing::Openings openings;
    std::shared_ptr<store::VirtualClock> clock = std::make_shared<store::VirtualClock>();
    settings::Global global{settings::Settings{}};
    std::unique_ptr<ui::testing::Harness> harness;
    Root root;
};

TEST_F(SignInTest, SignInWithThePassword) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Nothing saved: the check ends signed out on the start screen.
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(shows("entry-step-Start"));
    // The desktop draws the title bar: the window has no strip of its own.
    EXPECT_TRUE(shown("entry-card") && shown("entry-scroll"));
    EXPECT_FALSE(shown("title-bar"));
    EXPECT_FALSE(shown("back"));
    EXPECT_FALSE(shown("notice"));
    shot("entry-start-dark-ru");

    // Enter on the start screen does nothing.
    harness->press("enter");
    EXPECT_EQ(entry().screen(), Screen::Start);

    ASSERT_TRUE(harness->click("enter"));
    ASSERT_TRUE(shows("entry-step-SignIn"));
    EXPECT_FALSE(enabled("sign-in"));
    // The e-mail input has the focus already.
    harness->type(QStringLiteral("ann@example.com"));
    type_into("password-input", QStringLiteral("x"));
    EXPECT_EQ(entry().email(), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(enabled("sign-in")); // one character is enough here

    // A wrong password: the service's text in the notice, the screen stays.
    ASSERT_TRUE(harness->click("sign-in"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("notice"));
    EXPECT_FALSE(text_of("notice").isEmpty());
    EXPECT_EQ(text_of("notice"), session().error_text());
    shot("entry-sign-in-failed");

    // Enter in the password input sends it again: signed in, the placeholder shows.
    ASSERT_TRUE(harness->click("password-input"));
    harness->press("backspace");
    harness->type(QStringLiteral("pw"));
    EXPECT_EQ(entry().password(), QStringLiteral("pw"));
    harness->press("enter");
    ASSERT_TRUE(phase_is(Kind::Ready)) << session().error_text().toStdString();
    ASSERT_TRUE(shows("placeholder"));
    EXPECT_FALSE(shown("entry"));
    EXPECT_EQ(root.app->shell_store(), session().store());
}

// Without a network the sign-in says so in the interface's language, under its button, which stays
// where it was under the pointer.
TEST_F(SignInTest, WithoutANetworkTheNoticeIsInTheUsersLanguageAndTheButtonStays) {
    i18n::NOW = i18n::Lang::English;
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    service.offline = true;
    ASSERT_TRUE(harness->click("enter"));
    ASSERT_TRUE(shows("entry-step-SignIn"));
    harness->type(QStringLiteral("ann@example.com"));
    type_into("password-input", QStringLiteral("pw"));
    QQuickItem *button = harness->find("sign-in");
    ASSERT_NE(button, nullptr);
    const QPointF before = button->mapToScene(QPointF(0, 0));
    ASSERT_TRUE(harness->click("sign-in"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("notice"));
    harness->settle_layout();
    EXPECT_EQ(text_of("notice").toStdString(),
              "No answer from the server. Check your connection and try again.");
    EXPECT_EQ(button->mapToScene(QPointF(0, 0)), before) << "the button moved under the pointer";
    EXPECT_GT(harness->find("notice")->mapToScene(QPointF(0, 0)).y(), before.y()) << "the notice is under it";
    shot("entry-sign-in-offline-dark-en");
}

TEST_F(SignInTest, RegistrationWithTheCode) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(harness->click("create"));
    ASSERT_TRUE(shows("entry-step-Name"));
    harness->type(QStringLiteral("   "));
    EXPECT_FALSE(enabled("next")); // spaces are no name
    harness->press("enter");
    EXPECT_EQ(entry().screen(), Screen::Name);
    harness->type(QString::fromUtf8("Аня"));
    shot("entry-name");
    harness->press("enter");
    ASSERT_TRUE(shows("entry-step-Credentials"));
    // The e-mail input takes the focus.
    harness->type(QStringLiteral("ann@example.com"));
    type_into("password-input", QStringLiteral("12345678"));
    EXPECT_FALSE(enabled("get-code")); // no consent yet
    ASSERT_TRUE(harness->click("consent"));
    EXPECT_TRUE(entry().consented());
    EXPECT_TRUE(enabled("get-code"));
    shot("entry-credentials");

    ASSERT_TRUE(harness->click("get-code"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("entry-step-letter"));
    EXPECT_EQ(text_of("countdown").toStdString(), "Отправить снова через 0:59");
    EXPECT_FALSE(shown("resend"));
    EXPECT_FALSE(shown("confirm")); // the registration's code sends itself
    shot("entry-letter");

    // The countdown under the test's clock: 0:01 after 59 seconds, then the link.
    advance(30s);
    EXPECT_EQ(text_of("countdown").toStdString(), "Отправить снова через 0:30");
    advance(29s);
    EXPECT_EQ(text_of("countdown").toStdString(), "Отправить снова через 0:01");
    advance(1s);
    ASSERT_TRUE(shows("resend"));
    EXPECT_FALSE(shown("countdown"));
    EXPECT_EQ(clock->waiting(), 0u) << "the countdown has ended: nothing waits";

    // A wrong code, typed: its sixth digit sends it; the error shows and the code is wiped.
    type_into("code-input", QStringLiteral("11a1111"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("notice"));
    EXPECT_EQ(text_of("notice").toStdString(), "Неверный код.");
    EXPECT_TRUE(entry().code().isEmpty());
    EXPECT_TRUE(session().letter());
    shot("entry-letter-wrong-code");

    // Resend: a new letter, the countdown from 0:59 again.
    ASSERT_TRUE(harness->click("resend"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("countdown"));
    EXPECT_EQ(text_of("countdown").toStdString(), "Отправить снова через 0:59");
    EXPECT_FALSE(shown("notice"));

    // Back from the code: the credentials with everything still filled in.
    ASSERT_TRUE(harness->click("back"));
    ASSERT_TRUE(shows("entry-step-Credentials"));
    EXPECT_FALSE(session().letter());
    EXPECT_EQ(text_of("email-input"), QStringLiteral("ann@example.com"));
    EXPECT_EQ(entry().password(), QStringLiteral("12345678"));
    EXPECT_EQ(entry().name().trimmed(), QString::fromUtf8("Аня")); // trimmed when sent
    EXPECT_TRUE(entry().consented());

    // The right code (full-width digits count) signs in.
    ASSERT_TRUE(harness->click("get-code"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("code-input"));
    harness->type(QString::fromUtf8("１２３４５６"));
    ASSERT_TRUE(phase_is(Kind::Ready)) << session().error_text().toStdString();
    ASSERT_TRUE(shows("placeholder"));
}

TEST_F(SignInTest, PasswordResetAndTheBackRules) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    i18n::NOW = i18n::Lang::English;
    theme::init(true, 1.0);
    ASSERT_TRUE(harness->click("enter"));
    ASSERT_TRUE(shows("entry-step-SignIn"));
    shot("entry-sign-in-light-en");
    ASSERT_TRUE(harness->click("forgot"));
    ASSERT_TRUE(shows("entry-step-Reset"));
    harness->type(QStringLiteral("ann@example"));
    EXPECT_FALSE(enabled("get-reset-code"));
    harness->type(QStringLiteral(".com"));
    EXPECT_TRUE(enabled("get-reset-code"));
    shot("entry-reset-light-en");
    harness->press("enter");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("entry-step-letter"));
    EXPECT_TRUE(shown("confirm"));
    EXPECT_EQ(text_of("countdown").toStdString(), "Send again in 0:59");

    // Six digits wait for the new password and the button.
    ASSERT_TRUE(shows("code-input"));
    harness->type(QStringLiteral("123456"));
    EXPECT_FALSE(session().busy());
    EXPECT_FALSE(enabled("confirm"));
    type_into("password-input", QStringLiteral("new password"));
    EXPECT_TRUE(enabled("confirm"));
    shot("entry-reset-letter-light-en");

    // Back: the reset screen with the e-mail kept; back again: the sign-in.
    ASSERT_TRUE(harness->click("back"));
    ASSERT_TRUE(shows("entry-step-Reset"));
    EXPECT_EQ(text_of("email-input"), QStringLiteral("ann@example.com"));
    ASSERT_TRUE(harness->click("back"));
    ASSERT_TRUE(shows("entry-step-SignIn"));
    ASSERT_TRUE(harness->click("to-name"));
    ASSERT_TRUE(shows("entry-step-Name"));
    ASSERT_TRUE(harness->click("to-sign-in"));
    ASSERT_TRUE(shows("entry-step-SignIn"));

    // A sign-in still running when the screen changes: its answer is ignored.
    // The server holds its answer until the screen has changed, however slow the machine.
    auto held = std::make_shared<wemb_http::testing::Gate>();
    service.accounts.sign_in_gate = held;
    entry().set_email(QStringLiteral("slow"));
    entry().set_password(QStringLiteral("wrong"));
    ASSERT_TRUE(harness->click("sign-in"));
    EXPECT_TRUE(session().busy());
    ASSERT_TRUE(harness->click("to-name"));
    EXPECT_FALSE(session().busy());
    ASSERT_TRUE(http->answered("/auth/password") == 0);
    held->open();
    ASSERT_TRUE(wait([&] { return http->answered("/auth/password") == 1; }));
    wait([] { return false; }, 100ms);
    EXPECT_FALSE(session().error());
    EXPECT_FALSE(shown("notice"));

    // The reset confirmed signs in.
    ASSERT_TRUE(harness->click("back"));
    ASSERT_TRUE(harness->click("enter"));
    ASSERT_TRUE(harness->click("forgot"));
    entry().set_email(QStringLiteral("ann@example.com"));
    ASSERT_TRUE(harness->click("get-reset-code"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows("code-input"));
    harness->type(QStringLiteral("123456"));
    type_into("password-input", QStringLiteral("new password"));
    harness->press("enter");
    ASSERT_TRUE(phase_is(Kind::Ready)) << session().error_text().toStdString();
}

TEST_F(SignInTest, FailedCheckAndItsRetry) {
    // A saved sign-in that cannot be checked while the service is out of reach.
    ASSERT_TRUE(server.secret("refresh").set("r-old"));
    service.offline = true;
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(phase_is(Kind::Failed));
    ASSERT_TRUE(shows("retry"));
    EXPECT_EQ(text_of("failure"), session().failure());
    EXPECT_FALSE(shown("back"));
    shot("entry-failed-dark-ru");
    i18n::NOW = i18n::Lang::English;
    theme::init(true, 1.0);
    wait([] { return false; }, 50ms);
    shot("entry-failed-light-en");

    service.offline = false;
    // The check's answer waits until the waiting step has been seen, however slow the machine.
    auto held = std::make_shared<wemb_http::testing::Gate>();
    service.accounts.refresh_gate = held;
    ASSERT_TRUE(harness->click("retry"));
    EXPECT_TRUE(shows("entry-step-waiting"));
    held->open();
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(shows("entry-step-Start"));
    shot("entry-start-light-en");
}

TEST_F(SignInTest, TheDemoEntryReachesTheChats) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(shows("demo"));
    ASSERT_TRUE(harness->click("demo"));
    ASSERT_EQ(session().phase_kind(), Kind::Ready);
    EXPECT_TRUE(session().demo());
    ASSERT_TRUE(shows("placeholder"));
    ASSERT_TRUE(wait([&] { return !harness->find_all(QStringLiteral("row-")).isEmpty(); }));
    EXPECT_GT(session().store()->chats_model()->rowCount(), 0);
    // Each row's face is in its chat's colour, which C++ counts from the whole id.
    std::function<QQuickItem *(QQuickItem *)> face = [&](QQuickItem *item) -> QQuickItem * {
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = child->property("personIndex").isValid() ? child : face(child))
                return found;
        return nullptr;
    };
    for (QQuickItem *row : harness->find_all(QStringLiteral("row-"))) {
        QQuickItem *tile = face(row);
        ASSERT_NE(tile, nullptr) << row->objectName().toStdString();
        EXPECT_EQ(tile->property("personIndex").toInt(),
                  theme::person_index(row->objectName().mid(4).toLongLong()))
            << row->objectName().toStdString();
    }
    wait([] { return false; }, 100ms);
    shot("app-demo-placeholder-dark-ru");
}

TEST_F(SignInTest, AtRestNothingAnimatesOnTheSignInOrTheChatList) {
    ui::testing::MotionOn motion;
    ASSERT_NO_FATAL_FAILURE(open(false, main_shell(&global, nullptr, [] {})));
    auto moving = [this] {
        QStringList out;
        for (const auto &r : harness->running_animations())
            out << r.what;
        return out;
    };
    // The entrances finish, then nothing moves: no hidden typing dots in the buttons or the rows.
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(shows("entry-step-Start"));
    EXPECT_TRUE(wait([&] { return moving().isEmpty(); }, 10s)) << moving().join('\n').toStdString();
    EXPECT_EQ(clock->waiting(), 0u) << "nothing is due on the sign-in, so nothing waits";
    ASSERT_TRUE(harness->click("demo"));
    ASSERT_TRUE(shows("shell"));
    ASSERT_TRUE(wait([&] { return session().store() && session().store()->chats_model()->rowCount() > 0; }));
    EXPECT_TRUE(wait([&] { return moving().isEmpty(); }, 10s)) << moving().join('\n').toStdString();
    // A change told late to batch a burst is due once; nothing asks again after it.
    for (int step = 0; step < 10 && clock->waiting() != 0; ++step)
        advance(1s);
    EXPECT_EQ(clock->waiting(), 0u) << "nothing is due on the chat list, so nothing waits";
}

TEST_F(SignInTest, TheDemoOptionSkipsTheSignIn) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    EXPECT_EQ(session().phase_kind(), Kind::Ready);
    ASSERT_TRUE(shows("placeholder"));
    EXPECT_FALSE(shown("entry"));
    ASSERT_TRUE(wait([&] { return !harness->find_all(QStringLiteral("row-")).isEmpty(); }));
    theme::init(true, 1.0);
    i18n::NOW = i18n::Lang::English;
    wait([] { return false; }, 100ms);
    shot("app-demo-placeholder-light-en");
}

TEST_F(SignInTest, TheProgramsShellTakesThePlaceholdersPlace) {
    bool raised = false;
    ASSERT_NO_FATAL_FAILURE(open(true, main_shell(&global, nullptr, [&raised] { raised = true; })));
    EXPECT_EQ(session().phase_kind(), Kind::Ready);
    ASSERT_TRUE(shows("shell"));
    EXPECT_FALSE(shown("placeholder"));
    EXPECT_FALSE(shown("entry"));
    EXPECT_FALSE(raised);
    wait([] { return false; }, 100ms);
    shot("app-demo-shell-dark-ru");

    // The shell came before the window's root: its keys work in the window all the same.
    ASSERT_TRUE(harness->press("ctrl-/"));
    ASSERT_TRUE(shows("shortcuts"));
    ASSERT_TRUE(harness->press("escape"));
    ASSERT_TRUE(wait([&] { return !shown("shortcuts"); }, 5s));
    ASSERT_TRUE(harness->press("ctrl-k"));
    ASSERT_TRUE(wait(
        [&] {
            auto *field = harness->find("search-input");
            return field != nullptr && field->hasActiveFocus();
        },
        5s));
}

TEST_F(SignInTest, SigningOutFromTheShellReachesTheSignIn) {
    ASSERT_NO_FATAL_FAILURE(open(false, main_shell(&global, nullptr, [] {})));
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    QStringList warnings;
    QObject::connect(&harness->engine(), &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    session().sign_in("ann@example.com", "pw");
    ASSERT_TRUE(phase_is(Kind::Ready)) << session().error_text().toStdString();
    ASSERT_TRUE(shows("shell"));
    ASSERT_TRUE(shows("me"));
    // The shell arrives without the placeholder ever reading it.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    auto *shell = qobject_cast<shell::Shell *>(root.app->shell());
    ASSERT_NE(shell, nullptr);
    // The account panel follows the people entity of the live session.
    ASSERT_TRUE(wait([&] { return text_of("me-name") == QStringLiteral("Анна"); }))
        << text_of("me-name").toStdString();

    // Cancel keeps everything; confirm closes the question before the service has answered.
    shell::dock::Dock::of(*shell).ask_sign_out();
    ASSERT_TRUE(shows("sign-out-cancel"));
    shot("app-sign-out-dark-ru");
    ASSERT_TRUE(harness->click("sign-out-cancel"));
    ASSERT_TRUE(wait([&] { return harness->find("sign-out-cancel") == nullptr; }, 5s));
    EXPECT_EQ(session().phase_kind(), Kind::Ready);

    // The shell's views let go of it before it goes: no binding reads a shell being destroyed.
    service.logout = wemb_session::testing::Reply{200, "{}", 500ms};
    shell::dock::Dock::of(*shell).ask_sign_out();
    ASSERT_TRUE(shows("sign-out-confirm"));
    // Its button says what it does, not "Leave" as a group's does.
    EXPECT_EQ(text_of("sign-out-confirm"), QStringLiteral("Выйти из аккаунта"));
    ASSERT_TRUE(harness->click("sign-out-confirm"));
    EXPECT_EQ(ui::RootItem::of(&harness->window())->dialogs()->count(), 0);
    EXPECT_TRUE(session().busy());
    ASSERT_TRUE(phase_is(Kind::SignedOut));
    ASSERT_TRUE(shows("entry-step-Start"));
    EXPECT_FALSE(shown("shell"));
    EXPECT_EQ(root.app->shell(), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    shot("app-signed-out-dark-ru");
}

} // namespace
} // namespace wemb::app
