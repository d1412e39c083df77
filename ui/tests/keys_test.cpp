/*
 * Checks how keystrokes are written and read, and how a key press finds its action through the
 * focused item's key contexts. The first tests turn text and Qt key events into Keystroke values
 * and compare them. The scene tests load a small window, define actions by name, bind keys to
 * those names, move the focus and then press keys through the harness. Focus has to be set before
 * a press, since it decides which contexts are on the dispatcher's path and so which bindings can
 * run.
 */
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/keys.hpp"
#include "ui/root.hpp"
#include "ui/testing/harness.hpp"

namespace wemb::ui {
namespace {

TEST(Keystroke, ParsesTheWrittenFormsAndRefusesOthers) {
    struct Case {
        const char *text;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // A dash both separates the parts and is a key itself: in "ctrl--" the first dash ends the
    // modifier and the second is the key, and a lone "-" is the key without modifiers.
    const Case good[] = {
        {"ctrl-k", Qt::Key_K, Qt::ControlModifier},
        {"shift-enter", Qt::Key_Return, Qt::ShiftModifier},
        {"escape", Qt::Key_Escape, {}},
        {"ctrl-shift-f", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier},
        {"alt-up", Qt::Key_Up, Qt::AltModifier},
        {"f11", Qt::Key_F11, {}},
        {"ctrl--", Qt::Key_Minus, Qt::ControlModifier},
        {"ctrl-,", Qt::Key_Comma, Qt::ControlModifier},
        {"-", Qt::Key_Minus, {}},
    };
    for (const auto &c : good) {
        auto stroke = Keystroke::parse(c.text);
        ASSERT_TRUE(stroke) << c.text;
        EXPECT_EQ(stroke->key, c.key) << c.text;
        EXPECT_EQ(stroke->modifiers, c.modifiers) << c.text;
        // The text must come back exactly as written, so text() has to put ctrl before shift and
        // write Key_Return as "enter".
        EXPECT_EQ(stroke->text(), QString::fromLatin1(c.text)) << c.text;
    }
    // Refused here are a modifier with no key after it, an unknown modifier, two letters as one
    // key, function key numbers 0 and 25, and capitals.
    for (const char *bad : {"", "ctrl-", "hyper-k", "ctrl-kk", "f0", "f25", "Ctrl-K", "ctrl-shift"})
        EXPECT_FALSE(Keystroke::parse(bad)) << bad;
}

TEST(Keystroke, ReadsKeyEventsWithBothEnterKeysAndBacktabAsOne) {
    // The keypad's Enter arrives as Key_Enter with KeypadModifier; both must be folded away to
    // equal the Key_Return that parse gives for "enter".
    QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(Keystroke::from(keypad), *Keystroke::parse("shift-enter"));
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Keystroke::from(backtab), *Keystroke::parse("shift-tab"));
}

// A composer inside a panel inside the window, and a search field outside the panel.
const QByteArray kScene = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    Item {
        objectName: "panel"
        KeyContext.name: "panel"
        width: 300; height: 300
        TextInput { objectName: "composer"; KeyContext.name: "composer"; width: 200; height: 20 }
    }
    TextInput { objectName: "search"; y: 320; width: 200; height: 20 }
}
)";

// Each test gets a new fixture, so bindings, focus and the record in `ran` start fresh. A failed
// ASSERT in SetUp keeps the test body from running with a null root.
class KeysScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(kScene));
        root = RootItem::of(&harness.window());
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->dispatcher(), nullptr);
    }
    void focus(const char *id) {
        auto *item = harness.find(QString::fromLatin1(id));
        ASSERT_NE(item, nullptr);
        item->forceActiveFocus();
    }

    testing::Harness harness;
    RootItem *root = nullptr;
    QStringList ran;
};

TEST_F(KeysScene, ABindingFiresOnlyInsideItsKeyContext) {
    root->actions()->define(QStringLiteral("bold"), [this] { ran << QStringLiteral("bold"); });
    root->actions()->bind("ctrl-b", QStringLiteral("bold"), QStringLiteral("composer"));

    focus("search");
    // The path runs from the window inwards, and the window's own entry is the empty string. The
    // search field names no context and sits outside the panel, so that entry stands alone.
    EXPECT_EQ(root->dispatcher()->path(), QStringList{QString()});
    harness.press("ctrl-b");
    EXPECT_TRUE(ran.isEmpty());

    focus("composer");
    EXPECT_EQ(root->dispatcher()->path(),
              (QStringList{QString(), QStringLiteral("panel"), QStringLiteral("composer")}));
    harness.press("ctrl-b");
    EXPECT_EQ(ran, QStringList{QStringLiteral("bold")});
}

TEST_F(KeysScene, CaptureRunsFromTheWindowDownBeforeBubbleRunsBackUp) {
    // Makes a handler that records its name and returns whether it took the key; false lets the
    // dispatcher go on to the next binding. The name is kept as a pointer, so it must outlive the
    // handler, as a string literal does.
    auto log = [this](const char *name, bool handles) {
        return [this, name, handles] {
            ran << QString::fromLatin1(name);
            return handles;
        };
    };
    Actions &actions = *root->actions();
    actions.define_if(QStringLiteral("window-capture"), log("window-capture", false));
    actions.define_if(QStringLiteral("panel-capture"), log("panel-capture", false));
    actions.define_if(QStringLiteral("composer-bubble"), log("composer-bubble", false));
    actions.define_if(QStringLiteral("panel-bubble"), log("panel-bubble", true));
    actions.define_if(QStringLiteral("window-bubble"), log("window-bubble", true));
    // An empty context binds at the window, and a binding given no phase runs in the bubble phase.
    actions.bind("ctrl-k", QStringLiteral("window-capture"), {}, Phase::Capture);
    actions.bind("ctrl-k", QStringLiteral("panel-capture"), QStringLiteral("panel"), Phase::Capture);
    actions.bind("ctrl-k", QStringLiteral("composer-bubble"), QStringLiteral("composer"));
    actions.bind("ctrl-k", QStringLiteral("panel-bubble"), QStringLiteral("panel"));
    actions.bind("ctrl-k", QStringLiteral("window-bubble"));

    focus("composer");
    harness.press("ctrl-k");
    // The panel's bubble handler takes the key, so the window's never sees it.
    EXPECT_EQ(ran, (QStringList{"window-capture", "panel-capture", "composer-bubble", "panel-bubble"}));

    // With the search field focused, the panel and composer bindings are off the path, so the key
    // bubbles up to the window's handler, which the panel's kept it from before.
    ran.clear();
    focus("search");
    harness.press("ctrl-k");
    EXPECT_EQ(ran, (QStringList{"window-capture", "window-bubble"}));
}

TEST_F(KeysScene, AHandledKeyNeverReachesTheFocusedItemAndADeclinedOneDoes) {
    // A handler made with define returns nothing and counts as having taken the key, unlike
    // define_if, where the handler decides.
    root->actions()->define(QStringLiteral("eat"), [] {});
    root->actions()->bind("x", QStringLiteral("eat"), QStringLiteral("composer"));
    focus("composer");
    harness.type(QStringLiteral("axb"));
    EXPECT_EQ(harness.find(QStringLiteral("composer"))->property("text").toString(), QStringLiteral("ab"));
    // A trigger by name runs the same handler (buttons call actions this way).
    EXPECT_TRUE(root->actions()->trigger(QStringLiteral("eat")));
    EXPECT_FALSE(root->actions()->trigger(QStringLiteral("missing")));

    // An item that waits for a key to choose gets every key, the bound ones too, until it stops.
    auto *composer = harness.find(QStringLiteral("composer"));
    // The bound x is now typed after "ab", giving "abx"; once the property is false again, the
    // next x is eaten and the text stays "abx".
    composer->setProperty("capturesKeys", true);
    harness.type(QStringLiteral("x"));
    EXPECT_EQ(composer->property("text").toString(), QStringLiteral("abx"));
    composer->setProperty("capturesKeys", false);
    harness.type(QStringLiteral("x"));
    EXPECT_EQ(composer->property("text").toString(), QStringLiteral("abx"));
}

} // namespace
} // namespace wemb::ui
