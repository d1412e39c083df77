#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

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

TEST(MainWindow, OpensTitledAtItsSizeCentredAndCloses) {
    theme::init(false, 1.0);
    Opened opened(WindowOptions{QSize(1600, 900)});
    auto &window = opened.window.window();
    EXPECT_EQ(window.title(), QStringLiteral("Wemb")); // set when the window is made
    ASSERT_TRUE(opened.open());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(1600, 900));
    EXPECT_EQ(window.minimumSize(), QSize(960, 600));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        EXPECT_LE((window.geometry().center() - screen->availableGeometry().center()).manhattanLength(), 4);
    }
    auto *root = window.rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->objectName(), QStringLiteral("root"));
    EXPECT_EQ(root->size(), QSizeF(1600, 900));

    // Without an account-service client the session keeps checking: the card stays empty.
    EXPECT_EQ(opened.app->entry()->view().key, QStringLiteral("waiting"));
    EXPECT_EQ(opened.session->error_text(), QStringLiteral("no TLS configuration"));
    ui::testing::screenshot(window, QStringLiteral("app-waiting-dark"));

    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindow, KeepsItsMinimumSize) {
    Opened opened(WindowOptions{QSize(640, 400)});
    ASSERT_TRUE(opened.open());
    EXPECT_EQ(opened.window.window().size(), QSize(960, 600));
}

} // namespace
} // namespace wemb::app
