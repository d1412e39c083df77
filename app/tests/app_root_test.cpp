#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "store/tests/support.hpp"
#include "ui/theme.hpp"

namespace wemb::app {
namespace {

using Kind = session::Session::PhaseKind;

// A session without an account-service client (it stays checking) that can enter the demo world.
struct DemoWorld {
    DemoWorld() {
        session::Session::Setup setup;
        setup.scratch = home.path() / "scratch";
        setup.stores.watch_network = false;
        // The stores never open a core: nothing runs behind the test.
        setup.stores.opener = [](const bridge::Source &, bridge::Done<bridge::Opened>) {};
        session = std::make_unique<session::Session>(std::move(setup));
    }
    wemb_store::testing::TempDir home;
    std::unique_ptr<session::Session> session;
};

TEST(AppRoot, OneShellPerSignedInStore) {
    DemoWorld world;
    settings::Global global{settings::Settings{}};
    QQuickWindow window;
    std::vector<ShellInputs> built;
    int alive = 0;
    App::Setup setup;
    setup.session = world.session.get();
    setup.select = 42;
    setup.attach = {"/tmp/a.png", "/tmp/b.pdf"};
    setup.settings = &global;
    setup.window = &window;
    setup.clock = store::system_clock();
    setup.shells = [&](ShellInputs inputs) -> std::unique_ptr<QObject> {
        built.push_back(inputs);
        auto shell = std::make_unique<QObject>();
        ++alive;
        QObject::connect(shell.get(), &QObject::destroyed, [&alive] { --alive; });
        return shell;
    };
    App app(std::move(setup));

    // Checking the saved sign-in: the sign-in shows, no shell.
    EXPECT_EQ(world.session->phase_kind(), Kind::Restoring);
    EXPECT_EQ(app.shell(), nullptr);
    EXPECT_EQ(app.entry()->view().key, QStringLiteral("waiting"));

    // Ready: one shell with the command line's chat and files.
    world.session->enter_demo();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].select, std::optional<std::int64_t>(42));
    EXPECT_EQ(built[0].attach.size(), 2u);
    EXPECT_EQ(built[0].store.get(), world.session->store());
    EXPECT_EQ(built[0].window, &window);
    EXPECT_NE(app.shell(), nullptr);

    // More notifications while ready build nothing new.
    world.session->cancel();
    world.session->cancel();
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(alive, 1);

    // Signing out releases the shell; the next sign-in gets a new one without the command line's.
    world.session->sign_out();
    EXPECT_EQ(app.shell(), nullptr);
    EXPECT_EQ(alive, 0);
    world.session->enter_demo();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_FALSE(built[1].select);
    EXPECT_TRUE(built[1].attach.empty());
    EXPECT_NE(built[1].store, built[0].store);
    EXPECT_EQ(alive, 1);
}

TEST(AppRoot, ASessionReadyAtTheStartHasItsShellAtOnce) {
    DemoWorld world;
    world.session->enter_demo();
    App::Setup setup;
    setup.session = world.session.get();
    setup.clock = store::system_clock();
    App app(std::move(setup));
    ASSERT_NE(app.shell(), nullptr);
    EXPECT_EQ(app.shell_store(), world.session->store());
    EXPECT_NE(qobject_cast<Placeholder *>(app.shell()), nullptr);
}

TEST(AppRoot, TheThemeFollowsTheSettingsAndTheDesktop) {
    DemoWorld world;
    settings::Global global{settings::Settings{}};
    QQuickWindow window;
    bool desktop_light = true;
    App::Setup setup;
    setup.session = world.session.get();
    setup.settings = &global;
    setup.window = &window;
    setup.clock = store::system_clock();
    setup.desktop_light = [&desktop_light] { return desktop_light; };
    App app(std::move(setup));
    const auto light = theme::Palette::light(theme::mica()).background;
    const auto dark = theme::Palette::dark(theme::mica()).background;

    // "dark" stays dark whatever the desktop shows.
    EXPECT_EQ(ui::palette().background, dark);

    // "system" follows the desktop, also when the window hears that it changed.
    global.change([](settings::Settings &s) { s.look = settings::Look::System; });
    EXPECT_EQ(ui::palette().background, light);
    desktop_light = false;
    QEvent change(QEvent::ThemeChange);
    QCoreApplication::sendEvent(&window, &change);
    EXPECT_EQ(ui::palette().background, dark);

    // A new text size re-applies the theme with it.
    global.change([](settings::Settings &s) { s.text = 1.25f; });
    EXPECT_DOUBLE_EQ(ui::Theme::instance().property("scale").toDouble(), 1.25);
    theme::init(false, 1.0);
}

} // namespace
} // namespace wemb::app
