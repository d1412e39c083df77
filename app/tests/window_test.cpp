#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/window.hpp"
#include "ui/testing/harness.hpp"

namespace wemb::app {
namespace {

TEST(MainWindow, OpensAtItsSizeWithThePlaceholderRootAndCloses) {
    MainWindow window(WindowOptions{.demo = true});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
    EXPECT_EQ(window.window().size(), QSize(1280, 800));
    EXPECT_EQ(window.window().minimumSize(), QSize(960, 600));
    auto *root = window.window().rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->objectName(), QStringLiteral("root"));
    EXPECT_TRUE(root->property("demo").toBool());
    EXPECT_EQ(root->size(), QSizeF(1280, 800));
    ui::testing::screenshot(window.window(), QStringLiteral("app-placeholder"));

    window.window().close();
    EXPECT_FALSE(window.window().isVisible());
}

TEST(MainWindow, KeepsItsMinimumSize) {
    MainWindow window(WindowOptions{.size = {640, 400}});
    ASSERT_TRUE(window.open());
    EXPECT_EQ(window.window().size(), QSize(960, 600));
}

} // namespace
} // namespace wemb::app
