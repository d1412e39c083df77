#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "text/i18n.hpp"
#include "ui/emoji.hpp"
#include "ui/focus.hpp"
#include "ui/parts.hpp"
#include "ui/root.hpp"
#include "ui/styled_text.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {
namespace {

// The kit on one page: tiles, faces, icons, cards and the form parts.
const QByteArray kPage = R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
Rectangle {
    color: Theme.colors.surface
    Row {
        x: 24; y: 24; spacing: 24
        Column {
            spacing: 16
            Row {
                spacing: 12
                Avatar { objectName: "avatar"; name: "Анна Петрова"; personIndex: 1; size: 40 }
                Avatar { name: "Bob Stone"; personIndex: 2; size: 40 }
                Avatar { name: "Ωmega"; personIndex: 3; size: 40 }
                Avatar { name: "?"; personIndex: 4; size: 40 }
                Avatar { objectName: "pictured"; name: "Фото"; personIndex: 5; size: 40 }
                NotesFace { size: 40 }
            }
            Row {
                spacing: 12
                GroupTile { name: "Группа 2024"; personIndex: 6; size: 48 }
                GroupTile { name: "Физтех"; personIndex: 0; size: 48 }
                GroupTile { name: "data science"; personIndex: 1; size: 48; radius: 14 }
            }
            Row {
                spacing: 10
                Repeater {
                    model: ["bell", "search", "send", "paperclip", "smile", "phone", "video", "settings", "trash", "notes", "wemb-apps", "wemb-groups"]
                    Icon { required property string modelData; name: modelData; size: 20; color: Theme.colors.textSecondary }
                }
            }
            Row {
                spacing: 8
                height: 24
                Keycap { key: "Ctrl"; anchors.verticalCenter: parent.verticalCenter }
                Keycap { key: "K"; anchors.verticalCenter: parent.verticalCenter }
                TypingDots { objectName: "dots"; prefix: "typing-head"; dotColor: Theme.colors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                Tabular { objectName: "clock-a"; text: "11:11" }
                Tabular { objectName: "clock-b"; text: "00:00" }
                EmojiPicture { objectName: "emoji-own"; text: "🎉"; size: 24; anchors.verticalCenter: parent.verticalCenter }
                EmojiPicture { objectName: "emoji-font"; text: "🇩🇪"; size: 24; anchors.verticalCenter: parent.verticalCenter }
            }
            Floating {
                width: 260; height: 96
                Column {
                    x: 12; y: 12; spacing: 6
                    EmojiText { objectName: "emoji-text"; source: "Привет 😀👍🏽 мир"; color: Theme.colors.text; font.pixelSize: 16; font.family: Theme.fontFamily }
                    Note { text: "Пояснение под полем" }
                    FieldLabel { text: "Права участников" }
                }
            }
            Row {
                spacing: 8
                OptionChip { objectName: "chip-on"; label: "Все"; selected: true }
                OptionChip { objectName: "chip-off"; label: "Контакты" }
            }
        }
        Column {
            width: 470; spacing: 16
            Section {
                objectName: "three"
                width: parent.width
                title: "Оформление"
                SwitchRow {
                    title: "Уведомления"; checked: true
                    leading: BadgeIcon { name: "bell"; color: "#E5484D" }
                }
                SwitchRow {
                    title: "Показывать текст сообщения"
                    leading: BadgeIcon { name: "message-square"; color: "#226CF0" }
                }
                RowFrame { title: "Размер текста"
                    Segmented {
                        objectName: "text-size"
                        prefix: "text-size"
                        current: Math.round(Theme.scale * 40)
                        options: [{ value: 35, label: "Мельче" }, { value: 40, label: "Обычный" }, { value: 45, label: "Крупнее" }, { value: 50, label: "Крупный" }]
                        onPicked: (value) => { const s = Parts.textScale(value); if (s > 0) Theme.setScale(s) }
                    }
                }
            }
            Footnote { width: parent.width; text: "Размер текста меняет все окна программы." }
            Section { objectName: "one"; width: parent.width; RowFrame { title: "Одна строка" } }
        }
    }
}
)";

void show_page(testing::Harness &harness, bool light, const char *screen) {
    theme::init(light, 1.0);
    ASSERT_TRUE(harness.load(kPage, {}, {960, 600}));
    QImage photo(80, 80, QImage::Format_ARGB32);
    photo.fill(QColor("#12A594"));
    harness.find(QStringLiteral("pictured"))->setProperty("picture", photo);
    harness.screenshot(QString::fromLatin1(screen));
}

TEST(Kit, TheWidgetsAndFormPartsInLight) {
    testing::Harness harness;
    show_page(harness, true, "kit-light");

    // An avatar of 40 is a circle with initials at 16 px.
    auto *avatar = harness.find(QStringLiteral("avatar"));
    EXPECT_EQ(avatar->property("radius").toReal(), 20);
    EXPECT_EQ(avatar->property("initials").toString(), QStringLiteral("АП"));
    EXPECT_EQ(avatar->property("font").value<QFont>().pixelSize(), 16);

    // Hairlines: a section of three rows draws two, one of one row none; no title, no title line.
    auto visible_dividers = [&](const char *section) {
        int n = 0;
        for (auto *item : harness.find_all(QStringLiteral("section-divider"))) {
            QQuickItem *p = item;
            while (p && p->objectName() != QLatin1String(section))
                p = p->parentItem();
            n += p && item->isVisible() ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(visible_dividers("three"), 2);
    EXPECT_EQ(visible_dividers("one"), 0);
    EXPECT_TRUE(harness.find(QStringLiteral("section-Оформление"))->isVisible());
    EXPECT_FALSE(harness.find(QStringLiteral("section-"))->isVisible());

    // Tabular digits keep one width.
    EXPECT_EQ(harness.find(QStringLiteral("clock-a"))->width(),
              harness.find(QStringLiteral("clock-b"))->width());
    // Without motion the typing dots are still and opaque.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(harness.find(QStringLiteral("typing-head-%1").arg(i))->opacity(), 1.0);
    // The emoji of a plain text are pictures over placeholders.
    auto *text = qobject_cast<StyledText *>(harness.find(QStringLiteral("emoji-text")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->pictures().size(), 2u);
    EXPECT_TRUE(text->text().contains(QStringLiteral("\u2003\u2009")));
    // One emoji: the pack's picture at its side, or the emoji font's text where the pack has none.
    EXPECT_TRUE(harness.find(QStringLiteral("emoji-own"))->property("pictured").toBool());
    EXPECT_EQ(harness.find(QStringLiteral("emoji-own"))->width(), 24);
    EXPECT_FALSE(harness.find(QStringLiteral("emoji-font"))->property("pictured").toBool());
    // A selected chip takes the accent tint, the other the control fill.
    EXPECT_EQ(harness.find(QStringLiteral("chip-on"))->property("color").value<QColor>(), QColor("#E6EEFD"));
    EXPECT_EQ(harness.find(QStringLiteral("chip-off"))->property("color").value<QColor>(), QColor("#E4E8EF"));
}

TEST(Kit, AnElidedEmojiTextPaintsOnlyThePicturesBeforeTheCut) {
    EmojiText text;
    QFont font;
    font.setPixelSize(16);
    text.set_font(font);
    text.set_elide(true);
    text.set_source(QStringLiteral("Привет 😀 и ещё долгий путь 👍 до конца строки"));
    const qreal full = text.implicitWidth();
    text.setWidth(full + 10);
    EXPECT_FALSE(text.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(text.pictures().size(), 2u);
    // Cut between the two emoji: the ellipsis ends the line, the second picture goes.
    text.setWidth(full * 0.6);
    EXPECT_TRUE(text.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(text.pictures().size(), 1u);
    EXPECT_LE(text.implicitWidth(), full * 0.6 + 1);
    text.setWidth(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Прив")));
    EXPECT_TRUE(text.pictures().empty());
    // Wide again, the whole text comes back; without elide nothing is ever cut.
    text.setWidth(full + 10);
    EXPECT_EQ(text.pictures().size(), 2u);
    text.setWidth(20);
    text.set_elide(false);
    EXPECT_EQ(text.pictures().size(), 2u);
    EXPECT_FALSE(text.text().endsWith(QChar(0x2026)));
}

TEST(Kit, TheWidgetsAndFormPartsInDark) {
    testing::Harness harness;
    show_page(harness, false, "kit-dark");
    EXPECT_EQ(harness.find(QStringLiteral("chip-on"))->property("color").value<QColor>(), QColor("#1E2B45"));
}

TEST(Kit, TheTextSizeSegmentSetsTheScaleAndTheBaseSize) {
    testing::Harness harness;
    show_page(harness, true, "kit-text-size-before");
    EXPECT_TRUE(harness.click(QStringLiteral("text-size-2"))); // "Крупнее"
    EXPECT_DOUBLE_EQ(Theme::instance().scale(), 1.125);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 18);
    EXPECT_EQ(harness.find(QStringLiteral("text-size"))->property("current").toInt(), 45);
    // Rem sizes follow: the section title's 0.8125 rem was 13 px and is now 14.625.
    auto *label = harness.find(QStringLiteral("section-Оформление"));
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 15);
    // The selected segment clicked again still applies.
    EXPECT_TRUE(harness.click(QStringLiteral("text-size-2")));
    EXPECT_DOUBLE_EQ(Theme::instance().scale(), 1.125);
    harness.screenshot(QStringLiteral("kit-text-size-after"));
}

// The tabular text is one painted item: its glyphs land where one text item per character, each digit
// centred in a cell of the widest digit, would draw them, wherever it stands between pixels.
TEST(Kit, TabularTextDrawsAsOneTextPerCharacter) {
    theme::init(true, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: Theme.colors.surface
    component Cells: Row {
        id: cells
        property string text
        property font font
        readonly property real cell: Math.max(...[...Array(10).keys()].map(d => metrics.advanceWidth(String(d))))
        FontMetrics { id: metrics; font: cells.font }
        Repeater {
            model: cells.text.split("")
            Text {
                required property string modelData
                width: modelData >= "0" && modelData <= "9" ? cells.cell : implicitWidth
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                color: Theme.colors.text
                font: cells.font
            }
        }
    }
    Repeater {
        model: [[10, 10, 12], [10.3, 40.5, 12], [10.77, 70.25, 13], [10.5, 100.6, 16]]
        Item {
            required property var modelData
            required property int index
            Cells {
                objectName: "cells-" + index
                x: modelData[0]; y: modelData[1]
                text: "12:04 1,5 МБ"
                font: Qt.font({ family: Theme.fontFamily, pixelSize: modelData[2] })
            }
            Tabular {
                objectName: "tabular-" + index
                x: 300 + modelData[0]; y: modelData[1]
                text: "12:04 1,5 МБ"
                font: Qt.font({ family: Theme.fontFamily, pixelSize: modelData[2] })
            }
        }
    }
}
)",
                             {}, {600, 160}));
    const QImage shot = harness.window().grabWindow();
    for (int i = 0; i < 4; ++i) {
        auto *cells = harness.find(QStringLiteral("cells-%1").arg(i));
        auto *tabular = harness.find(QStringLiteral("tabular-%1").arg(i));
        ASSERT_TRUE(cells && tabular);
        EXPECT_DOUBLE_EQ(tabular->implicitWidth(), cells->implicitWidth()) << i;
        EXPECT_DOUBLE_EQ(tabular->implicitHeight(), cells->implicitHeight()) << i;
        const QRect band(0, int(cells->y()) - 2, 300, int(cells->height()) + 4);
        EXPECT_EQ(shot.copy(band), shot.copy(band.translated(300, 0))) << "row " << i;
    }
    // Digits keep one width; an empty text takes no room.
    auto *tabular = harness.find(QStringLiteral("tabular-0"));
    const qreal wide = tabular->implicitWidth();
    tabular->setProperty("text", QStringLiteral("11:11 0,0 МБ"));
    EXPECT_DOUBLE_EQ(tabular->implicitWidth(), wide);
    tabular->setProperty("text", QString());
    EXPECT_EQ(tabular->implicitWidth(), 0);
    EXPECT_EQ(tabular->implicitHeight(), 0);
}

TEST(Kit, WithoutAThemeAChipIsDrawnInTheDarkPalette) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Item { OptionChip { objectName: "chip"; x: 200; y: 200; label: "Все"; selected: false } }
)"));
    EXPECT_EQ(harness.find(QStringLiteral("chip"))->property("color").value<QColor>(), QColor("#363D4A"));
}

} // namespace
} // namespace wemb::ui

namespace wemb::ui {
namespace {

const QByteArray kMenus = R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
WindowRoot {
    id: root
    property string reported
    Rectangle { anchors.fill: parent; color: Theme.colors.surface }
    ContextMenu {
        id: menu
        objectName: "menu"
        MenuEntry { text: "Копировать текст"; iconName: "copy" }
        MenuEntry { text: "Без значка, в одной колонке с другими" }
        MenuLine {}
        MenuEntry { objectName: "delete"; text: "Удалить"; iconName: "trash"; danger: true }
        ReportMenu { onReported: (reason) => root.reported = reason }
    }
    function openMenu() { menu.popup(40, 40) }
}
)";

TEST(Pieces, TheReportSubmenuAndADangerEntryInBothLanguages) {
    for (const bool english : {false, true}) {
        i18n::NOW = english ? i18n::Lang::English : i18n::Lang::Russian;
        theme::init(!english, 1.0);
        testing::Harness harness;
        ASSERT_TRUE(harness.load(kMenus, {}, {640, 420}));
        auto *report = harness.root()->findChild<QObject *>(QStringLiteral("report-menu"));
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->property("title").toString(),
                  english ? QStringLiteral("Report") : QStringLiteral("Пожаловаться"));
        // The entries exist with the menu; choosing one reports the Latin id in both languages.
        QMetaObject::invokeMethod(harness.root(), "openMenu");
        ASSERT_TRUE(harness.wait_until([&] { return harness.find(QStringLiteral("delete")) != nullptr; }));
        auto *age = harness.root()->findChild<QObject *>(QStringLiteral("report-age"));
        ASSERT_NE(age, nullptr);
        EXPECT_EQ(age->property("text").toString(),
                  english ? QStringLiteral("Not for all ages") : QStringLiteral("Не для всех возрастов"));
        harness.screenshot(english ? QStringLiteral("pieces-menus-dark-en")
                                   : QStringLiteral("pieces-menus-light-ru"));
        // One column of labels, with an icon or without, the submenu's entry too; the menu is as wide
        // as its longest entry.
        const QStringList labels{QStringLiteral("Копировать текст"),
                                 QStringLiteral("Без значка, в одной колонке с другими"),
                                 QStringLiteral("Удалить"), report->property("title").toString()};
        QList<qreal> starts;
        qreal right = 0;
        for (auto *item : harness.find_all(QString()))
            if (item->inherits("QQuickText") && labels.contains(item->property("text").toString())) {
                starts.append(item->mapToScene(QPointF(0, 0)).x());
                right = std::max(right, item->mapToScene(QPointF(item->implicitWidth(), 0)).x());
            }
        ASSERT_EQ(starts.size(), labels.size());
        for (const qreal x : starts)
            EXPECT_EQ(x, starts.front());
        auto *menu = harness.root()->findChild<QObject *>(QStringLiteral("menu"));
        EXPECT_LE(right, menu->property("x").toReal() + menu->property("width").toReal() -
                             menu->property("rightPadding").toReal());
        QMetaObject::invokeMethod(age, "triggered");
        EXPECT_EQ(harness.root()->property("reported").toString(), QStringLiteral("age"));

        // The toast a piece shows through its window.
        told(QStringLiteral("Жалоба отправлена. Её рассмотрят в течение суток."), harness.window());
        EXPECT_EQ(RootItem::of(&harness.window())->toasts()->count(), 1);
    }
    i18n::NOW = i18n::Lang::Russian;
}

TEST(Pieces, ADangerEntryBeforeAnyThemeIsInTheDarkDanger) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
Item {
    function openMenu() { m.popup(10, 10) }
    ContextMenu { id: m; MenuEntry { objectName: "leave"; text: "Выйти"; iconName: "log-out"; danger: true } }
}
)"));
    QMetaObject::invokeMethod(harness.root(), "openMenu");
    ASSERT_TRUE(harness.wait_until([&] { return harness.find(QStringLiteral("leave")) != nullptr; }));
    auto *item = harness.find(QStringLiteral("leave"));
    auto *label = item->property("contentItem").value<QQuickItem *>()->childItems().at(1);
    EXPECT_EQ(label->property("color").value<QColor>(), QColor("#FF6B6B"));
}

} // namespace
} // namespace wemb::ui

namespace wemb::ui {
namespace {

// A menu and the buttons it lies over, and a popover with a button of its own.
const QByteArray kLayers = R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: Theme.colors.surface
    PushButton {
        id: send; objectName: "send"; x: 100; y: 100; style: ButtonStyle.Icon; iconName: "send"; hint: "Send"
        onClicked: menu.openAt(send, 0, send.height + 4)
    }
    ContextMenu { id: menu; objectName: "menu"; MenuEntry { objectName: "save"; text: "Save notes.txt" } }
    PushButton { id: opener; objectName: "opener"; x: 400; y: 100; text: "Card"; onClicked: card.open() }
    PushButton {
        objectName: "toggle"; x: 100; y: 300; style: ButtonStyle.Icon; iconName: "users"; hint: "Members"
        onClicked: panel.visible = !panel.visible
    }
    Rectangle { id: panel; objectName: "panel"; x: 200; y: 300; width: 100; height: 100; visible: false }
    Popover {
        id: card; objectName: "card"; anchorItem: opener
        PushButton { objectName: "inside"; style: ButtonStyle.Icon; iconName: "x"; hint: "Close" }
    }
}
)";

// The tooltip of the hinted item `id` once it was made by a hover, and whether it shows.
bool tip_shown(testing::Harness &harness, const QString &id) {
    auto *tip = harness.find(id)->findChild<QObject *>(QStringLiteral("hint"));
    return tip != nullptr && tip->property("visible").toBool();
}

void hover(testing::Harness &harness, const QString &id) {
    auto *item = harness.find(id);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(&harness.window(), centre + QPoint(1, 1));
    QTest::mouseMove(&harness.window(), centre);
}

TEST(Kit, NoTooltipLiesOverAnOpenMenu) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kLayers));
    auto *menu = harness.root()->findChild<QObject *>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);

    // Hovered with nothing open, the button shows its tooltip.
    hover(harness, "send");
    ASSERT_TRUE(harness.wait_until([&] { return tip_shown(harness, "send"); }));

    // Its click opens the menu beside it: the shown tooltip goes at once, and hovering it again while the
    // menu is open brings none back.
    ASSERT_TRUE(harness.click(QStringLiteral("send")));
    ASSERT_TRUE(harness.wait_until([&] { return menu->property("opened").toBool(); }));
    EXPECT_FALSE(tip_shown(harness, "send"));
    hover(harness, "send");
    EXPECT_FALSE(harness.wait_until([&] { return tip_shown(harness, "send"); }, std::chrono::seconds(1)));
    harness.screenshot(QStringLiteral("kit-hint-under-menu"));

    // Once the menu closed, the button's tooltip shows again.
    ASSERT_TRUE(harness.click(QStringLiteral("save")));
    ASSERT_TRUE(harness.wait_until([&] { return !menu->property("visible").toBool(); }));
    hover(harness, "send");
    ASSERT_TRUE(harness.wait_until([&] { return tip_shown(harness, "send"); }));

    // A button inside the topmost popup keeps its tooltip.
    ASSERT_TRUE(harness.click(QStringLiteral("opener")));
    ASSERT_TRUE(harness.wait_until([&] {
        auto *b = harness.find(QStringLiteral("inside"));
        return b != nullptr && b->isVisible();
    }));
    hover(harness, "inside");
    ASSERT_TRUE(harness.wait_until([&] { return tip_shown(harness, "inside"); }));
    harness.park_pointer();
}

// A click that opens something beside its button, not over it, takes the button's tooltip away until the
// pointer comes back; so does the pointer leaving the window.
TEST(Kit, ATooltipGoesWithTheClickAndWithThePointer) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kLayers));
    QQuickItem *panel = harness.find(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    hover(harness, "toggle");
    ASSERT_TRUE(harness.wait_until([&] { return tip_shown(harness, "toggle"); }));
    // Clicked where the pointer is, which stays there.
    QQuickItem *toggle = harness.find(QStringLiteral("toggle"));
    const QPoint on = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint();
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, on);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(tip_shown(harness, "toggle"));
    hover(harness, "toggle");
    EXPECT_FALSE(harness.wait_until([&] { return tip_shown(harness, "toggle"); }, std::chrono::seconds(1)))
        << "still over what the click opened";
    harness.screenshot(QStringLiteral("kit-hint-after-click"));

    hover(harness, "send");
    hover(harness, "toggle");
    ASSERT_TRUE(harness.wait_until([&] { return tip_shown(harness, "toggle"); })) << "back after leaving";
    harness.park_pointer();
    EXPECT_TRUE(harness.wait_until([&] { return !tip_shown(harness, "toggle"); }))
        << "the pointer left the window";
}

// A field being typed in, and a menu whose entries close it or move the focus themselves.
const QByteArray kFocusAfterMenu = R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: Theme.colors.surface
    TextInput { objectName: "field"; x: 20; y: 20; width: 200; height: 30; focus: true }
    TextInput { id: other; objectName: "other"; x: 20; y: 80; width: 200; height: 30 }
    ContextMenu {
        objectName: "menu"
        MenuEntry { objectName: "plain"; text: "Copy" }
        MenuEntry { objectName: "move"; text: "Edit"; onTriggered: other.forceActiveFocus() }
    }
}
)";

TEST(Kit, AClosedMenuGivesTheFocusBackUnlessAnEntryMovedIt) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kFocusAfterMenu));
    auto *menu = harness.root()->findChild<QObject *>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    auto *field = harness.find(QStringLiteral("field"));
    auto *other = harness.find(QStringLiteral("other"));
    ASSERT_TRUE(harness.wait_until([&] { return field->hasActiveFocus(); }));
    const auto open = [&] {
        QMetaObject::invokeMethod(menu, "open");
        return harness.wait_until([&] { return menu->property("opened").toBool(); });
    };
    const auto closed = [&] {
        return harness.wait_until([&] { return !menu->property("visible").toBool(); });
    };

    // Escape, and an entry that only acts: the field takes the keys again.
    ASSERT_TRUE(open());
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(harness.wait_until([&] { return field->hasActiveFocus(); }));
    ASSERT_TRUE(open());
    ASSERT_TRUE(harness.click(QStringLiteral("plain")));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(harness.wait_until([&] { return field->hasActiveFocus(); }));

    // An entry that gives the focus to another item keeps it there.
    ASSERT_TRUE(open());
    ASSERT_TRUE(harness.click(QStringLiteral("move")));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(harness.wait_until([&] { return other->hasActiveFocus(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->hasActiveFocus());
    EXPECT_FALSE(field->hasActiveFocus());
}

} // namespace
} // namespace wemb::ui

// --- The keyboard -----------------------------------------------------------------------------------

// The kit's controls under the keyboard, as a user drives a window without the mouse: Tab and Shift+Tab
// through every control with its ring drawn, Enter and Space pressing them, the multi-line text letting
// Tab move on, a list's arrows, the lists and strips scrolling to what the keyboard comes to, and Escape
// closing the topmost layer.
namespace wemb::ui {
namespace {

// What the page's controls were pressed for, by name.
class Presses : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void press(const QString &name) { pressed << name; }
    QStringList pressed;
};

const QByteArray kKeyboardPage = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    required property QtObject presses
    Rectangle { anchors.fill: parent; color: Theme.colors.surface }
    Column {
        x: 24; y: 24; spacing: 12
        LineEdit { objectName: "field"; width: 240; focus: true }
        TextBox { objectName: "box"; width: 240 }
        Row {
            spacing: 12
            PushButton { objectName: "button"; text: "Сохранить"; style: ButtonStyle.Primary; onClicked: presses.press("button") }
            PushButton { objectName: "icon"; style: ButtonStyle.Icon; iconName: "bell"; hint: "Звук"; onClicked: presses.press("icon") }
            Toggle { objectName: "toggle"; onToggled: presses.press("toggle") }
            TickBox { objectName: "tick"; text: "Запомнить"; onToggled: presses.press("tick") }
            OptionChip { objectName: "chip"; label: "10 с"; onClicked: presses.press("chip") }
        }
        Segmented {
            prefix: "segment"
            options: [{ value: 1, label: "Светлая" }, { value: 2, label: "Тёмная" }]
            current: 1
            onPicked: (value) => presses.press("segment-" + value)
        }
        ListView {
            id: rows
            objectName: "rows"
            width: 240; height: 120; clip: true
            model: 30
            delegate: Pressable {
                required property int index
                objectName: "row-" + index
                width: 240; height: 36
                label: "Чат " + index
                arrowScope: rows
                color: hovered ? Theme.colors.tint : "transparent"
                onClicked: presses.press("row-" + index)
                Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: parent.label }
            }
        }
        SideScroll {
            objectName: "strip"
            width: 240; height: 32; spacing: 4
            Repeater {
                model: 12
                OptionChip { required property int index; objectName: "tab-" + index; label: "Папка " + index; ringGap: 0 }
            }
        }
        PushButton { objectName: "last"; text: "Готово"; onClicked: presses.press("last") }
    }
}
)";

QString focused(testing::Harness &h) {
    QQuickItem *item = h.window().activeFocusItem();
    // A text box's own area stands for the box.
    QString name = item != nullptr ? item->objectName() : QString();
    return name.endsWith(QLatin1String("-area")) ? name.chopped(5) : name;
}

// Whether a focus ring is drawn on the item: one of its own children, at any depth.
bool ringed(QQuickItem *item) {
    for (QQuickItem *child : item->childItems()) {
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("FocusRing")) &&
            child->isVisible())
            return true;
        if (ringed(child))
            return true;
    }
    return false;
}

TEST(Keyboard, TabVisitsEveryControlWithItsRingAndEnterOrSpacePressesIt) {
    theme::init(true, 1.0);
    testing::Harness h;
    Presses presses;
    ASSERT_TRUE(h.load(kKeyboardPage, {{QStringLiteral("presses"), QVariant::fromValue<QObject *>(&presses)}},
                       QSize(480, 600)));
    ASSERT_TRUE(h.wait_until([&] { return focused(h) == "field"; }));

    // Forward through every control once, each ringed in its turn; the text box lets Tab move on.
    const QStringList order = {"box",  "button",    "icon",      "toggle", "tick",
                               "chip", "segment-0", "segment-1", "row-0"};
    QStringList visited;
    for (qsizetype i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(h.press("tab"));
        visited << focused(h);
        if (visited.back() != "box") {
            EXPECT_TRUE(ringed(h.window().activeFocusItem()))
                << visited.back().toStdString() << " has no ring";
        }
    }
    EXPECT_EQ(visited, order);
    EXPECT_EQ(h.find("box")->property("text").toString(), QString()) << "Tab typed nothing";
    EXPECT_EQ(presses.pressed, QStringList()) << "visiting presses nothing";
    h.screenshot("ui-keyboard-row");

    // And back, the ring going with the focus.
    ASSERT_TRUE(h.press("shift-tab"));
    EXPECT_EQ(focused(h), "segment-1");
    EXPECT_FALSE(ringed(h.find("row-0")));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(h.press("shift-tab"));
    EXPECT_EQ(focused(h), "button");
    h.screenshot("ui-keyboard-button");

    // Enter and Space press what the keyboard is on.
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(h.press("space"));
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.press("space"));
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.press("space"));
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.press("enter"));
    EXPECT_EQ(presses.pressed,
              (QStringList{"button", "button", "icon", "toggle", "toggle", "tick", "chip", "segment-2"}));
    EXPECT_FALSE(h.find("toggle")->property("checked").toBool()) << "turned on by Space, off by Enter";
    EXPECT_TRUE(h.find("tick")->property("checked").toBool());

    // Ctrl+Tab types a tab into the text box, Shift+Tab leaves it backwards.
    h.find("box-area")->forceActiveFocus();
    ASSERT_TRUE(h.press("ctrl-tab"));
    EXPECT_EQ(h.find("box")->property("text").toString(), QStringLiteral("\t"));
    ASSERT_TRUE(h.press("shift-tab"));
    EXPECT_EQ(focused(h), "field");
}

TEST(Keyboard, ArrowsWalkAListAndWhatTheKeyboardComesToScrollsIntoView) {
    theme::init(false, 1.0);
    testing::Harness h;
    Presses presses;
    ASSERT_TRUE(h.load(kKeyboardPage, {{QStringLiteral("presses"), QVariant::fromValue<QObject *>(&presses)}},
                       QSize(480, 600)));
    QQuickItem *rows = h.find("rows");
    h.find("row-0")->forceActiveFocus(Qt::TabFocusReason);

    // Down walks the rows and the list follows; Up at the first row goes nowhere else.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(h.press("down"));
    EXPECT_EQ(focused(h), "row-7");
    QQuickItem *row = h.window().activeFocusItem();
    const QRectF shown = row->mapRectToItem(rows, QRectF(0, 0, row->width(), row->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), rows->height()) << "row 7 is in view";
    EXPECT_GT(rows->property("contentY").toDouble(), 0);
    ASSERT_TRUE(h.press("enter"));
    EXPECT_EQ(presses.pressed, QStringList{"row-7"});
    h.find("row-0")->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(h.press("up"));
    EXPECT_EQ(focused(h), "row-0") << "the list's arrows stay in the list";

    // The strip is wider than its place: its forward arrow shows, the wheel scrolls it either way, and
    // a chip past its edge that the keyboard comes to is brought in.
    QQuickItem *strip = h.find("strip");
    auto *flick = strip->property("flickable").value<QQuickItem *>();
    ASSERT_NE(flick, nullptr);
    EXPECT_EQ(testing::edge_arrow_fault(h.window(), strip, true).toStdString(), "")
        << "a cut chip fades under it";
    EXPECT_FALSE(h.find("strip-back")->isVisible());
    const QPointF over = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
    for (const bool shift : {false, true}) {
        const double before = flick->property("contentX").toDouble();
        QWheelEvent wheel(over, h.window().mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&h.window(), &wheel);
        EXPECT_GT(flick->property("contentX").toDouble(), before) << (shift ? "shift-wheel" : "wheel");
    }
    EXPECT_TRUE(h.wait_until([&] { return h.find("strip-back")->isVisible(); }));
    ASSERT_TRUE(h.click("strip-back"));
    EXPECT_EQ(flick->property("contentX").toDouble(), 0) << "two notches back in one press";
    EXPECT_FALSE(h.find("strip-back")->isVisible());
    h.find("tab-11")->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem *last = h.find("tab-11");
    const QRectF at = last->mapRectToItem(strip, QRectF(0, 0, last->width(), last->height()));
    EXPECT_LE(at.right(), strip->width() + 0.5) << "the last chip is brought into the strip";
    EXPECT_FALSE(h.find("strip-on")->isVisible()) << "nothing lies past the end";
    EXPECT_EQ(testing::edge_arrow_fault(h.window(), strip, false).toStdString(), "");
    h.screenshot("ui-keyboard-strip-dark");
}

TEST(Keyboard, RevealMovesAViewportTheLeastItCan) {
    struct Case {
        const char *what;
        double at, from, size, want;
    };
    // A viewport of 100 over content that may sit from 0 to 400.
    const Case cases[] = {
        {"shown whole", 50, 60, 30, 50},
        {"cut at the bottom", 0, 80, 40, 20},
        {"cut at the top", 100, 90, 40, 90},
        {"past the end", 0, 350, 40, 290},
        {"the content's end holds it", 0, 390, 20, 300},
        {"longer than the viewport", 10, 0, 300, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(focus::reveal(c.at, 100, c.from, c.size, 0, 300), c.want) << c.what;
}

const QByteArray kEscapeLayers = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    id: root
    function openDialog() { return root.dialogs.open(dialogMaker) }
    Component {
        id: dialogMaker
        Dialog { objectName: "dialog"; width: 200; height: 120 }
    }
    Popover { objectName: "panel"; width: 160; height: 120; x: 20; y: 20 }
}
)";

TEST(Keyboard, EscapeClosesTheLayerOnTop) {
    testing::Harness h;
    ASSERT_TRUE(h.load(kEscapeLayers));
    auto *root = qobject_cast<RootItem *>(h.root());
    ASSERT_NE(root, nullptr);
    QObject *panel = root->findChild<QObject *>(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    const auto opened = [&](QObject *popup) {
        return h.wait_until([&] { return popup->property("opened").toBool(); });
    };
    const auto closed = [&](QObject *popup) {
        return h.wait_until([&] { return !popup->property("visible").toBool(); });
    };

    // A dialog opened from a panel closes before the panel.
    QMetaObject::invokeMethod(panel, "open");
    ASSERT_TRUE(opened(panel));
    QObject *dialog = nullptr;
    QVariant made;
    QMetaObject::invokeMethod(root, "openDialog", Q_RETURN_ARG(QVariant, made));
    ASSERT_TRUE(h.wait_until([&] { return (dialog = root->dialogs()->top()) != nullptr; }));
    ASSERT_TRUE(opened(dialog));
    ASSERT_TRUE(h.press("escape"));
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));
    EXPECT_TRUE(panel->property("visible").toBool()) << "the panel beneath stays";
    ASSERT_TRUE(h.press("escape"));
    EXPECT_TRUE(closed(panel));

    // A popover opened over a dialog (a card beside a row of it) closes before the dialog, though it
    // is no child of the window's items and does not hold the keyboard.
    QMetaObject::invokeMethod(root, "openDialog", Q_RETURN_ARG(QVariant, made));
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 1; }));
    QQmlComponent maker(&h.engine());
    maker.setData("import QtQuick\nimport Wemb.Ui\nPopover { width: 100; height: 80 }", QUrl());
    std::unique_ptr<QObject> card(maker.beginCreate(h.engine().rootContext()));
    ASSERT_NE(card, nullptr);
    card->setProperty("parent", QVariant::fromValue(h.window().contentItem()));
    maker.completeCreate();
    QMetaObject::invokeMethod(card.get(), "open");
    ASSERT_TRUE(opened(card.get()));
    ASSERT_TRUE(h.press("escape"));
    EXPECT_TRUE(closed(card.get()));
    EXPECT_EQ(root->dialogs()->count(), 1) << "the dialog beneath stays";
    ASSERT_TRUE(h.press("escape"));
    EXPECT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));
}

const QByteArray kLayersOverRows = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    id: root
    property int under: 0
    property int inside: 0
    function openDialog() { return root.dialogs.open(dialogMaker) }
    // Rows under the popups as a list has them: a tap handler in a flickable.
    ListView {
        anchors.fill: parent
        model: 1
        delegate: Item {
            width: ListView.view.width
            height: 600
            TapHandler { onTapped: root.under++ }
            Item { objectName: "beside"; x: 900; y: 560; width: 20; height: 20 }
        }
    }
    Component {
        id: dialogMaker
        Dialog {
            width: 300
            height: 200
            contentItem: Flickable {
                contentHeight: 400
                Pressable { objectName: "in-dialog"; width: 200; height: 40; onClicked: root.inside++ }
            }
        }
    }
    Popover {
        objectName: "panel"; width: 160; height: 120; x: 20; y: 20
        Pressable { objectName: "in-panel"; width: 100; height: 40; onClicked: root.inside++ }
    }
}
)";

// Qt hands a press on to the tap handlers under the item that took it: on a popup only the popup's
// own controls may answer it.
TEST(Kit, APressOnAPopupReachesNothingUnderIt) {
    testing::Harness h;
    ASSERT_TRUE(h.load(kLayersOverRows));
    auto *root = qobject_cast<RootItem *>(h.root());
    ASSERT_NE(root, nullptr);
    QObject *panel = root->findChild<QObject *>(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    const auto counts = [&] {
        return std::pair(root->property("inside").toInt(), root->property("under").toInt());
    };
    ASSERT_TRUE(h.click(QStringLiteral("beside")));
    EXPECT_EQ(counts(), std::pair(0, 1)) << "with nothing over them the rows take a click";

    // A popover takes its own clicks; one beside it closes it and goes on to the rows.
    QMetaObject::invokeMethod(panel, "open");
    ASSERT_TRUE(h.wait_until([&] { return panel->property("opened").toBool(); }));
    ASSERT_TRUE(h.click(QStringLiteral("in-panel")));
    EXPECT_EQ(counts(), std::pair(1, 1));
    ASSERT_TRUE(h.click(QStringLiteral("beside")));
    EXPECT_TRUE(h.wait_until([&] { return !panel->property("visible").toBool(); }));
    EXPECT_EQ(counts(), std::pair(1, 2));

    // A dialog's page scrolls, so it takes the press itself; nothing under the dialog answers it, nor
    // a press beside a modal dialog.
    QVariant made;
    QMetaObject::invokeMethod(root, "openDialog", Q_RETURN_ARG(QVariant, made));
    ASSERT_TRUE(h.wait_until([&] {
        return root->dialogs()->top() != nullptr && root->dialogs()->top()->property("opened").toBool();
    }));
    ASSERT_TRUE(h.click(QStringLiteral("in-dialog")));
    ASSERT_TRUE(h.click(QStringLiteral("in-dialog")));
    EXPECT_EQ(counts(), std::pair(3, 2));
    ASSERT_TRUE(h.click(QStringLiteral("beside")));
    EXPECT_EQ(counts(), std::pair(3, 2));
    EXPECT_EQ(root->dialogs()->count(), 1);
}

} // namespace
} // namespace wemb::ui

#include "kit_test.moc"
