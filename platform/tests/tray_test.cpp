// The tray: the dot's pixels, the menu in both languages, and the close rule with the presses.
#include "platform/tray.hpp"
#include "text/i18n.hpp"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace wemb::tray {
namespace {

using windows::Tray;

const QColor kFill(0xE5, 0x48, 0x4D);
const QColor kRing(0x11, 0x14, 0x19);

TEST(TrayPicture, TheDotCoversTheTopRightCornerByPixelCentres) {
    QImage plain(32, 32, QImage::Format_ARGB32);
    plain.fill(QColor(0x10, 0x20, 0x30, 0x40));
    // The fill's own opacity does not matter: the dot is opaque.
    QColor translucent = kFill;
    translucent.setAlphaF(0.5);
    const QImage dotted = windows::with_dot(plain, translucent, kRing);
    ASSERT_EQ(dotted.size(), QSize(32, 32));

    // Centre (24.96, 7.04), radius 7.04, fill up to 5.54.
    struct Case {
        int x, y;
        QRgb expected;
    };
    const QRgb fill = kFill.rgba(), ring = kRing.rgba(), unchanged = plain.pixel(0, 0);
    const Case cases[] = {
        {24, 6, fill},       // 0.71 from the centre
        {29, 7, fill},       // 4.56
        {19, 7, fill},       // 5.48, just inside the fill
        {30, 7, ring},       // 5.56, just outside it
        {18, 7, ring},       // 6.48
        {31, 7, ring},       // 6.56
        {24, 0, ring},       // 6.56, the top row
        {17, 7, unchanged},  // 7.47
        {24, 14, unchanged}, // 7.47
        {0, 31, unchanged},  {31, 31, unchanged},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dotted.pixel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(TrayPicture, TheStoredPictureDecodesInBothForms) {
    auto plain = windows::picture();
    auto dotted = windows::picture(std::pair{kFill, kRing});
    ASSERT_TRUE(plain && dotted);
    EXPECT_EQ(plain->size(), QSize(32, 32));
    EXPECT_NE(plain->pixel(16, 16), 0u) << "the artwork fills the middle";
    EXPECT_EQ(dotted->pixel(24, 6), kFill.rgba());
    EXPECT_EQ(dotted->pixel(4, 28), plain->pixel(4, 28));
}

struct Language {
    explicit Language(i18n::Lang lang) : before(i18n::NOW.load()) { i18n::NOW = lang; }
    ~Language() { i18n::NOW = before; }
    i18n::Lang before;
};

Tray make_tray() {
    return Tray(*windows::picture(), *windows::picture(std::pair{kFill, kRing}));
}

TEST(Tray, MenuIconAndTooltip) {
    for (auto [lang, open, quit] : {std::tuple{i18n::Lang::Russian, "Открыть Wemb", "Выйти из Wemb"},
                                    std::tuple{i18n::Lang::English, "Open Wemb", "Quit Wemb"}}) {
        Language language(lang);
        Tray tray = make_tray();
        const auto items = tray.menu().actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0]->text(), QString::fromUtf8(open));
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[2]->text(), QString::fromUtf8(quit));
        EXPECT_TRUE(items[0]->isEnabled() && items[2]->isEnabled());
        EXPECT_EQ(tray.icon().contextMenu(), &tray.menu());
        // The texts were taken at creation: a later language change does not reach them.
        i18n::NOW = lang == i18n::Lang::English ? i18n::Lang::Russian : i18n::Lang::English;
        EXPECT_EQ(tray.open_item().text(), QString::fromUtf8(open));
    }

    Tray tray = make_tray();
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("Wemb"));
    EXPECT_FALSE(tray.dotted());
    const qint64 plain_key = tray.icon().icon().cacheKey();
    tray.show_dot(true);
    tray.set_tooltip(QStringLiteral("Wemb — непрочитанных: 3"));
    EXPECT_TRUE(tray.dotted());
    EXPECT_NE(tray.icon().icon().cacheKey(), plain_key);
    tray.reset();
    EXPECT_FALSE(tray.dotted());
    EXPECT_EQ(tray.icon().icon().cacheKey(), plain_key);
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("Wemb"));
}

TEST(KeepInTray, CloseHidesInTrayModeAndThePressesShowOrQuit) {
    Tray tray = make_tray();
    QWindow window;
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool tray_mode = true;
    int quits = 0;
    keep_in_tray(
        &window, tray, [&] { return tray_mode; }, [&] { ++quits; });

    EXPECT_FALSE(window.close()) << "refused in tray mode";
    EXPECT_FALSE(window.isVisible());

    // Open, from the menu or a click on the icon, shows it again.
    tray.open_item().trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    window.showMinimized();
    Q_EMIT tray.icon().activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.windowStates().testFlag(Qt::WindowMinimized); }));
    EXPECT_TRUE(window.isVisible());
    // Other clicks open nothing.
    window.hide();
    Q_EMIT tray.icon().activated(QSystemTrayIcon::Context);
    Q_EMIT tray.icon().activated(QSystemTrayIcon::DoubleClick);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());

    tray.quit_item().trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }));

    // Tray mode is read at each close: off, the close button closes.
    window.show();
    tray_mode = false;
    EXPECT_TRUE(window.close());
}

} // namespace
} // namespace wemb::tray
