#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/window.hpp"
#include "store/tests/support.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

namespace wemb::app {
namespace {

// The window with an app root over a session that has no account-service client.
struct Opened {
    explicit Opened(WindowOptions options) : window(options) {
        session::Session::Setup setup;
        setup.scratch = home.path() / "scratch";
        setup.error = QStringLiteral("no TLS configuration");
        session = std::make_unique<session::Session>(std::move(setup));
        App::Setup a;
        a.session = session.get();
        a.window = &window.window();
        a.clock = store::system_clock();
        app = std::make_unique<App>(std::move(a));
    }
    ~Opened() { window.window().setSource(QUrl()); }
    bool open() { return window.open({{QStringLiteral("app"), QVariant::fromValue<QObject *>(app.get())}}); }

    wemb_store::testing::TempDir home;
    MainWindow window;
    std::unique_ptr<session::Session> session;
    std::unique_ptr<App> app;
};

TEST(MainWindow, FitsItsFirstAndLeastSizeToTheScreensFreeArea) {
    struct Case {
        const char *what;
        QSize wanted, available;
        Fitted fitted;
    };
    const Case cases[] = {
        {"the usual size on a full HD screen", {1280, 800}, {1920, 1040}, {{1280, 800}, {960, 600}}},
        {"a size option that fits", {1600, 900}, {1920, 1040}, {{1600, 900}, {960, 600}}},
        {"below the least size", {640, 400}, {1920, 1040}, {{960, 600}, {960, 600}}},
        {"scale factor 2 on full HD", {1280, 800}, {960, 540}, {{960, 540}, {960, 540}}},
        {"a larger option there", {1600, 900}, {960, 540}, {{960, 540}, {960, 540}}},
        {"narrow but tall", {1280, 800}, {800, 1200}, {{800, 800}, {800, 600}}},
        {"no screen known", {1280, 800}, {}, {{1280, 800}, {960, 600}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fit(c.wanted, MainWindow::minimum_size, c.available), c.fitted) << c.what;
}

TEST(MainWindow, OpensTitledOnTheScreenCentredAndCloses) {
    theme::init(false, 1.0);
    // Larger than the test's screen (800 x 800): the window takes the screen's free area, no more.
    Opened opened(WindowOptions{QSize(1600, 900)});
    auto &window = opened.window.window();
    EXPECT_EQ(window.title(), QStringLiteral("Wemb")); // set when the window is made
    ASSERT_TRUE(opened.open());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The window takes no more than the screen's free area.
    EXPECT_LE(window.width(), area.width());
    EXPECT_LE(window.height(), area.height());
    EXPECT_EQ(window.width(), std::min(1600, area.width()));
    EXPECT_LE(window.minimumWidth(), area.width());
    EXPECT_LE(window.minimumHeight(), area.height());
    EXPECT_LE((window.geometry().center() - area.center()).manhattanLength(), 4);
    auto *root = window.rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->objectName(), QStringLiteral("root"));
    EXPECT_EQ(root->size(), QSizeF(window.size()));

    // Without an account-service client the session keeps checking: the card stays empty.
    EXPECT_EQ(opened.app->entry()->view().key, QStringLiteral("waiting"));
    EXPECT_EQ(opened.session->error_text(), QStringLiteral("no TLS configuration"));
    ui::testing::screenshot(window, QStringLiteral("app-waiting-dark"));

    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindow, KeepsItsMinimumSizeWhereTheScreenHasRoom) {
    Opened opened(WindowOptions{QSize(640, 400)});
    ASSERT_TRUE(opened.open());
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(opened.window.window().size(), QSize(960, 600).boundedTo(area));
}

} // namespace
} // namespace wemb::app
