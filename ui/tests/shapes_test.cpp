// The kit's repeated shapes, driven through QML: the confirm and discard dialogs, the form footer, the
// label roles, the button styles, the person row and list page over a loaded list, the menus from typed
// entries and the popups' colours. Each scenario is shot in both themes.
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

#include "ui/confirm.hpp"
#include "ui/editor.hpp"
#include "ui/entries.hpp"
#include "ui/enums.hpp"
#include "ui/loaded.hpp"
#include "ui/looks.hpp"
#include "ui/root.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {
namespace {

const char *variant(bool light) {
    return light ? "light" : "dark";
}

// The variant is part of the name, so the two passes of a scenario don't overwrite each other's
// picture: `shot("confirm", true)` gives "kit-confirm-light".
QString shot(const char *name, bool light) {
    return QStringLiteral("kit-%1-%2").arg(QLatin1String(name), QLatin1String(variant(light)));
}

// Reads the fill actually drawn, from the control's `background` item, so a test checks the result
// of a style and not the style's number. The button must exist and its background must be an item
// with a `color`.
QColor background_of(QQuickItem *button) {
    return button->property("background").value<QQuickItem *>()->property("color").value<QColor>();
}

// Opens the component property `name` of the loaded root on the window's dialog stack.
QObject *open_dialog(testing::Harness &harness, const char *name, const QVariantMap &properties = {}) {
    auto *root = RootItem::of(&harness.window());
    // The component is a property of the scene's root, while the stack belongs to the window's
    // root item. `properties` are given at creation, as `savable` is for the "keep" dialog.
    QObject *dialog =
        root->dialogs()->open(harness.root()->property(name).value<QQmlComponent *>(), properties);
    // A dialog that could not be made is returned as null for the caller's check; waiting on it
    // would read through a null pointer.
    if (dialog != nullptr)
        harness.wait_until([&] { return dialog->property("opened").toBool(); });
    return dialog;
}

// --- Confirm and discard dialogs ----------------------------------------------------------------------

TEST(Shapes, AConfirmRunsItsActionOnceAndNeverWhenCancelled) {
    for (const bool light : {true, false}) {
        // The theme is shared by the whole process, so it is set before the scene is loaded and
        // again at the start of each pass.
        theme::init(light, 1.0);
        testing::Harness harness;
        ASSERT_TRUE(harness.load(QByteArray("import Wemb.Ui\nWindowRoot {}\n")));
        int runs = 0;
        // Asks the same question with a chosen `danger` flag. The action counts its runs in
        // `runs`, which has to outlive the dialog that holds the callback.
        auto ask_delete = [&](bool danger) {
            return ask(&harness.window(), Ask{QStringLiteral("Удалить сообщение?"),
                                              QStringLiteral("Его не увидит никто из участников."),
                                              QStringLiteral("Удалить"), danger, [&] { ++runs; }});
        };
        // The dialog deletes itself after a choice, so it is held by a QPointer, and the
        // conditions test the pointer before they read from it.
        QPointer<QObject> dialog = ask_delete(true);
        ASSERT_TRUE(harness.wait_until([&] { return dialog && dialog->property("opened").toBool(); }));
        EXPECT_EQ(harness.find(QStringLiteral("confirm-title"))->property("text").toString(),
                  QStringLiteral("Удалить сообщение?"));
        EXPECT_TRUE(harness.find(QStringLiteral("confirm-text"))->isVisible());
        auto *action = harness.find(QStringLiteral("confirm-action"));
        // The danger flag alone decides the fill of the action: the danger colour here, the accent
        // in the second question.
        EXPECT_EQ(background_of(action), palette().danger);
        harness.park_pointer();
        harness.screenshot(shot("confirm", light));
        ASSERT_TRUE(harness.click(QStringLiteral("confirm-cancel")));
        // The second question uses the same object names, so the first dialog has to be gone
        // before the next lookup, or `confirm-action` could still be the old button.
        ASSERT_TRUE(harness.wait_until([&] { return dialog.isNull(); }));
        EXPECT_EQ(runs, 0);

        dialog = ask_delete(false);
        ASSERT_TRUE(harness.wait_until([&] { return dialog && dialog->property("opened").toBool(); }));
        // A double click runs it once.
        auto *primary = harness.find(QStringLiteral("confirm-action"));
        EXPECT_EQ(background_of(primary), palette().accent);
        // The signal is raised twice in a row, without the event loop running between, so the
        // second arrives while the dialog still exists. Only a guard on the action itself keeps
        // `runs` at 1.
        QMetaObject::invokeMethod(primary, "clicked");
        QMetaObject::invokeMethod(primary, "clicked");
        ASSERT_TRUE(harness.wait_until([&] { return dialog.isNull(); }));
        EXPECT_EQ(runs, 1);
    }
}

// Three dialogs, opened one at a time by property name. Their handlers write the choice into
// `said` on the root, where the test reads it. `names` is a prefix for the parts inside: "remove-"
// gives `remove-cancel` and `remove-action`. `KeepChanges` has no signals here but calls
// `keep_editing`, `keep_drop` and `keep_save` on its `form`, played by a plain object.
const QByteArray kDialogs = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    property string said
    property Component removal: ConfirmDialog {
        names: "remove-"
        title: "Исключить Анну из группы?"
        text: "Исключённый может вернуться по приглашению."
        actionText: "Исключить"
        PushButton { objectName: "remove-ban"; style: ButtonStyle.Destructive; text: "Заблокировать и исключить"; onClicked: said = "ban" }
        onConfirmed: said = "remove"
        onCancelled: said = "cancel"
    }
    property Component discard: DiscardDialog {
        names: "channel-"
        title: "Не сохранять канал?"
        onKept: said = "kept"
        onDropped: said = "dropped"
    }
    property Component keep: KeepChanges {
        form: QtObject {
            function keep_editing() { said = "editing" }
            function keep_drop() { said = "drop" }
            function keep_save() { said = "save" }
        }
        missing: "Введите имя."
    }
}
)";

TEST(Shapes, ConfirmAndDiscardDialogsReportTheChoiceInTheirStyles) {
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        testing::Harness harness;
        ASSERT_TRUE(harness.load(kDialogs));
        // Read anew at each call, since every click replaces the last word in `said`.
        auto said = [&] { return harness.root()->property("said").toString(); };

        // A further choice stands between the cancel and the action.
        QPointer<QObject> removal = open_dialog(harness, "removal");
        ASSERT_TRUE(removal);
        // Compares positions in scene coordinates, because buttons may sit in different parents,
        // where their own `x` values could not be compared.
        auto x = [&](const char *id) { return harness.find(QLatin1String(id))->mapToScene({0, 0}).x(); };
        EXPECT_LT(x("remove-cancel"), x("remove-ban"));
        EXPECT_LT(x("remove-ban"), x("remove-action"));
        harness.park_pointer();
        harness.screenshot(shot("confirm-choices", light));
        // A button added to the dialog runs its own handler and leaves the dialog open, so the
        // action can be clicked next in the same one.
        ASSERT_TRUE(harness.click(QStringLiteral("remove-ban")));
        EXPECT_EQ(said(), QStringLiteral("ban"));
        ASSERT_TRUE(harness.click(QStringLiteral("remove-action")));
        EXPECT_EQ(said(), QStringLiteral("remove"));
        // The choices here leave the dialog up, so the test deletes it itself. The QPointer makes
        // this harmless if it has already gone, as deleting null does nothing.
        delete removal.data();

        QPointer<QObject> discard = open_dialog(harness, "discard");
        // The scene gives this dialog a title but no text, so the sentence checked here is the
        // dialog's own default.
        EXPECT_EQ(harness.find(QStringLiteral("channel-text"))->property("text").toString(),
                  QStringLiteral("Введённое не сохранится."));
        EXPECT_EQ(background_of(harness.find(QStringLiteral("channel-drop"))), palette().danger);
        harness.park_pointer();
        harness.screenshot(shot("discard", light));
        ASSERT_TRUE(harness.click(QStringLiteral("channel-keep")));
        EXPECT_EQ(said(), QStringLiteral("kept"));
        ASSERT_TRUE(harness.click(QStringLiteral("channel-drop")));
        EXPECT_EQ(said(), QStringLiteral("dropped"));
        delete discard.data();

        // Savable: keep editing, drop plain, save last; not savable: the reason and no save.
        for (const bool savable : {true, false}) {
            // Whether the form can be saved is fixed as the dialog is created, so each case opens
            // a new one.
            QPointer<QObject> keep = open_dialog(harness, "keep", {{QStringLiteral("savable"), savable}});
            ASSERT_TRUE(keep);
            auto *save = harness.find(QStringLiteral("keep-save"));
            // The save button may be absent or just hidden when saving is impossible, and both
            // count. The reason's label on the next line must exist in both cases and only changes
            // its visibility.
            EXPECT_EQ(save != nullptr && save->isVisible(), savable);
            EXPECT_EQ(harness.find(QStringLiteral("keep-unsaved"))->isVisible(), !savable);
            // Dropping is drawn plain here, unlike in the discard dialog above, where the same
            // choice has the danger fill.
            EXPECT_EQ(background_of(harness.find(QStringLiteral("keep-drop"))), palette().control);
            harness.park_pointer();
            harness.screenshot(shot(savable ? "keep-savable" : "keep-unsavable", light));
            if (savable) {
                EXPECT_LT(x("keep-drop"), x("keep-save"));
                ASSERT_TRUE(harness.click(QStringLiteral("keep-save")));
                EXPECT_EQ(said(), QStringLiteral("save"));
            }
            // None of these clicks closes the dialog, so save, drop and keep editing are tried one
            // after the other in one instance, each overwriting `said`.
            ASSERT_TRUE(harness.click(QStringLiteral("keep-drop")));
            EXPECT_EQ(said(), QStringLiteral("drop"));
            ASSERT_TRUE(harness.click(QStringLiteral("keep-editing")));
            EXPECT_EQ(said(), QStringLiteral("editing"));
            // Deleted before the next pass, whose dialog has parts with the same object names.
            delete keep.data();
        }
    }
}

// --- The form footer ----------------------------------------------------------------------------------

const QByteArray kForm = R"(
import QtQuick
import QtQuick.Layouts
import Wemb.Ui
WindowRoot {
    id: root
    property int saves: 0
    property int cancels: 0
    property bool ready: true
    property string failure
    property bool escapable: true
    property Component form: Dialog {
        objectName: "form"
        width: Theme.rem(27.5)
        readonly property bool escapable: root.escapable
        contentItem: ColumnLayout {
            spacing: 12
            Label { role: TextRole.Title; text: "Никнейм" }
            LineEdit { objectName: "name"; Layout.fillWidth: true; text: "anna" }
            TextBox { objectName: "about"; Layout.fillWidth: true }
            FormFooter {
                objectName: "footer"
                error: root.failure
                primary: save
                PushButton { objectName: "cancel"; text: "Отмена"; onClicked: root.cancels += 1 }
                PushButton { id: save; objectName: "save"; style: ButtonStyle.Primary; text: "Сохранить"; enabled: root.ready; onClicked: root.saves += 1 }
            }
        }
    }
}
)";

TEST(Shapes, AFormFooterShowsItsErrorAndEnterPressesItsPrimary) {
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        testing::Harness harness;
        ASSERT_TRUE(harness.load(kForm));
        auto *root = harness.root();
        // The form is a dialog on the window's stack, but its state (`ready`, `failure`,
        // `escapable` and the two counters) lives on the root, so the test can change it from
        // outside through bindings.
        QPointer<QObject> form = open_dialog(harness, "form");
        ASSERT_TRUE(form);
        auto *failure = harness.find(QStringLiteral("footer-failure"));
        EXPECT_FALSE(failure->isVisible());
        // The scene lists cancel before save, and the footer must keep that order from left to
        // right.
        EXPECT_LT(harness.find(QStringLiteral("cancel"))->mapToScene({0, 0}).x(),
                  harness.find(QStringLiteral("save"))->mapToScene({0, 0}).x());

        harness.find(QStringLiteral("name"))->forceActiveFocus();
        // The focus is in a one-line field and not on a button, so this Enter can reach the save
        // button only through the footer's `primary`.
        ASSERT_TRUE(harness.press("enter"));
        EXPECT_EQ(root->property("saves").toInt(), 1);
        // A modifier, a disabled primary or a multi-line field keep the key.
        ASSERT_TRUE(harness.press("shift-enter"));
        // Disabled for one Enter and enabled again at once, so that the next try, in the
        // multi-line field, can fail to save for its own reason only.
        root->setProperty("ready", false);
        ASSERT_TRUE(harness.press("enter"));
        root->setProperty("ready", true);
        auto *about = harness.find(QStringLiteral("about"));
        harness.click(about);
        ASSERT_TRUE(harness.press("enter"));
        // Still the one save from before: Shift+Enter, Enter with the primary disabled and Enter
        // in the text box have added none.
        EXPECT_EQ(root->property("saves").toInt(), 1);
        // A button the keyboard came to takes Enter as its own press.
        harness.find(QStringLiteral("cancel"))->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(harness.press("enter"));
        // Both counters are checked, since one Enter must not press the focused cancel button and
        // the footer's primary as well.
        EXPECT_EQ(root->property("cancels").toInt(), 1);
        EXPECT_EQ(root->property("saves").toInt(), 1);

        // The footer's `error` is bound to this property; while it is empty the label is hidden,
        // and text in it brings the label up in the danger colour.
        root->setProperty("failure", QStringLiteral("Этот никнейм уже занят."));
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->property("color").value<QColor>(), palette().danger);
        harness.park_pointer();
        harness.screenshot(shot("form-footer", light));

        // Escape is the stack's: held while the form is not escapable, else it closes.
        root->setProperty("escapable", false);
        ASSERT_TRUE(harness.press("escape"));
        // The QPointer still holds, so the first Escape has not destroyed the form. The stack
        // reads `escapable` from the dialog, which takes it from the root.
        EXPECT_TRUE(form);
        root->setProperty("escapable", true);
        ASSERT_TRUE(harness.press("escape"));
        ASSERT_TRUE(harness.wait_until([&] { return form.isNull(); }));
        // Leaving by Escape must not count as a save.
        EXPECT_EQ(root->property("saves").toInt(), 1);
    }
}

// A form's usual footer: the leading button at the left, "Отмена" and the action at the right, each
// click reported by its own signal.
const QByteArray kActionFooter = R"(
import QtQuick
import Wemb.Ui
Rectangle {
    id: page
    property string said
    color: Theme.colors.surface
    ActionFooter {
        objectName: "footer"
        width: page.width
        error: "Не сохранилось."
        errorName: "footer-error"
        cancelName: "cancel"
        actionName: "save"
        actionText: "Сохранить"
        leading: PushButton { objectName: "remove"; text: "Убрать"; onClicked: page.said += "remove " }
        onCancelClicked: page.said += "cancel "
        onActionClicked: page.said += "save "
    }
}
)";

TEST(Shapes, AnActionFooterPlacesItsButtonsAndReportsEachClick) {
    // The theme is fixed to light at scale 1, as this test makes a single pass.
    theme::init(true, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kActionFooter));
    auto x = [&](const char *name) {
        return harness.find(QString::fromLatin1(name))->mapToScene({0, 0}).x();
    };
    EXPECT_TRUE(harness.find(QStringLiteral("footer-error"))->isVisible());
    EXPECT_LT(x("remove"), x("cancel"));
    EXPECT_LT(x("cancel"), x("save"));
    auto *save = harness.find(QStringLiteral("save"));
    auto *footer = harness.find(QStringLiteral("footer"));
    // The last button must end where the footer ends. Right edges are compared in scene
    // coordinates, with one pixel allowed for rounding in the layout.
    EXPECT_NEAR(save->mapToScene({save->width(), 0}).x(), footer->mapToScene({footer->width(), 0}).x(), 1);
    EXPECT_EQ(background_of(save), palette().accent);
    for (const char *name : {"remove", "cancel", "save"})
        ASSERT_TRUE(harness.click(QString::fromLatin1(name)));
    // The handlers append to `said` instead of replacing it, so this one comparison shows that
    // each click was reported once, by its own signal and in order.
    EXPECT_EQ(harness.root()->property("said").toString(), QStringLiteral("remove cancel save "));
    harness.park_pointer();
    harness.screenshot(shot("action-footer", true));
}

// An editor's footer follows the editor: its buttons held while a save is out, the action only while the
// editor can save, the removal only while it offers one, its failure over them; the clicks reach it.
class Rename : public Editor {
public:
    // Plain fields that the test sets directly. Nothing is announced when they change, so the
    // scene shows new values only after `redraw`.
    bool busy = false;
    bool ready = false;
    bool offered = false;
    std::optional<QString> failure;
    int saves = 0;
    int cancels = 0;
    int removals = 0;
    bool is_busy() const override { return busy; }
    // Being ready is not enough: a running save blocks another one, so setting `busy` alone also
    // disables the save button.
    bool can_save() const override { return ready && !busy; }
    // No failure is given as an empty text, which the footer takes as a reason to hide its error
    // line.
    QString failure_text() const override { return failure.value_or(QString()); }
    bool removable() const override { return offered; }
    void save() override { ++saves; }
    void cancel() override { ++cancels; }
    void remove() override { ++removals; }
    // Opens the base class's notification to the test. Several fields can be changed first and
    // then shown in one step.
    void redraw() { notify(); }
};

// The footer gets the editor as an object and no handlers at all, so both its look and the effect
// of its clicks come from the editor. `names` is a prefix for the cancel, save and error parts,
// while `removeName` is the full name of the removal button.
const QByteArray kEditorFooter = R"(
import QtQuick
import Wemb.Ui
Rectangle {
    id: page
    property Editor editor
    color: Theme.colors.surface
    EditorFooter {
        x: 24; width: page.width - 48
        editor: page.editor
        names: "rename-"
        actionText: "Сохранить"
        removeName: "rename-remove"
        removeText: "Убрать"
    }
}
)";

TEST(Shapes, AnEditorFooterFollowsItsEditorAndCallsIt) {
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        // Declared before the harness, so it is destroyed after the scene that is bound to it.
        Rename editor;
        testing::Harness harness;
        ASSERT_TRUE(harness.load(kEditorFooter,
                                 {{QStringLiteral("editor"), QVariant::fromValue<QObject *>(&editor)}},
                                 {480, 120}));
        auto *cancel = harness.find(QStringLiteral("rename-cancel"));
        auto *save = harness.find(QStringLiteral("rename-save"));
        auto *error = harness.find(QStringLiteral("rename-error"));
        auto *remove = harness.find(QStringLiteral("rename-remove"));
        // Hidden and disabled parts exist from the start, so these pointers are taken once and
        // serve for every state below.
        ASSERT_TRUE(cancel && save && error && remove);
        EXPECT_TRUE(cancel->isEnabled());
        // With the fields at their defaults there is nothing to save, no failure and no removal on
        // offer, yet cancel must work.
        EXPECT_FALSE(save->isEnabled()) << "nothing to save yet";
        EXPECT_FALSE(error->isVisible());
        EXPECT_FALSE(remove->isVisible());

        editor.ready = true;
        editor.offered = true;
        editor.redraw();
        // The clicks travel through the footer to `save`, `cancel` and `remove` of the editor,
        // which only count them; nothing turns busy by itself.
        harness.click(save);
        harness.click(cancel);
        harness.click(remove);
        EXPECT_EQ(editor.saves, 1);
        EXPECT_EQ(editor.cancels, 1);
        EXPECT_EQ(editor.removals, 1);

        // `ready` and `offered` stay true, so the buttons below are held by the running save
        // alone.
        editor.busy = true;
        editor.redraw();
        EXPECT_FALSE(cancel->isEnabled()) << "a save under way is not walked away from";
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(save->isEnabled());
        // The save button is not just disabled but also marked as working, which tells a save
        // under way from having nothing to save.
        EXPECT_TRUE(save->property("busy").toBool());

        // A failed save ends the busy state and leaves a text. Cancel and remove must come back,
        // or the user would be stuck in the editor.
        editor.busy = false;
        editor.failure = QStringLiteral("Не удалось сохранить: нет соединения.");
        editor.redraw();
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->property("text").toString(), *editor.failure);
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_TRUE(remove->isEnabled());
        harness.park_pointer();
        harness.screenshot(shot("editor-footer-failed", light));
    }
}

// --- Labels and buttons -------------------------------------------------------------------------------

const QByteArray kLooks = R"(
import QtQuick
import Wemb.Ui
Rectangle {
    id: page
    property string clicked
    color: Theme.colors.surface
    Rectangle { objectName: "shade-top"; visible: false; color: Theme.personShade(3, false) }
    Rectangle { objectName: "shade-deep"; visible: false; color: Theme.personShade(3, true) }
    Column {
        x: 24; y: 24; spacing: 6
        Repeater {
            model: ["Title", "Heading", "Label", "Body", "Secondary", "Caption", "Small", "Error", "Headline", "Name", "Note", "Compact",
                    "Tag", "Detail", "Fine", "Message", "Subject", "Tiny", "Display", "Strong", "Group"]
            Label { required property string modelData; objectName: "role-" + modelData; role: TextRole[modelData]; text: modelData + ": Съешь ещё этих мягких булок" }
        }
        Rectangle {
            width: 280; height: 28; color: Theme.colors.mediaShade
            Label { objectName: "role-OnMedia"; x: 8; anchors.verticalCenter: parent.verticalCenter; role: TextRole.OnMedia; text: "OnMedia: Анна Петрова" }
        }
    }
    Column {
        x: 400; y: 24; spacing: 12
        Row {
            spacing: 8
            PushButton { objectName: "b-Secondary"; text: "Отмена" }
            PushButton { objectName: "b-Primary"; style: ButtonStyle.Primary; text: "Сохранить" }
            PushButton { objectName: "b-Destructive"; style: ButtonStyle.Destructive; text: "Удалить" }
            PushButton { objectName: "b-Outline"; style: ButtonStyle.Outline; text: "Выйти" }
        }
        Row {
            spacing: 8
            PushButton { objectName: "b-none"; style: 99; text: "none" }
            PushButton { objectName: "text-button"; textRole: TextRole.Label; text: "Сменить" }
            LineEdit { objectName: "text-edit"; width: 120; textRole: TextRole.Compact; text: "поиск" }
            Tabular { objectName: "text-digits"; role: TextRole.Tag; text: "12" }
        }
        Row {
            spacing: 8
            PushButton { objectName: "b-Text"; style: ButtonStyle.Text; text: "Ответы"; onClicked: page.clicked = objectName }
            PushButton { objectName: "b-Text-selected"; style: ButtonStyle.Text; selected: true; text: "Все" }
            PushButton { objectName: "b-Card"; style: ButtonStyle.Card; text: "Открыть" }
            PushButton { objectName: "b-Icon"; style: ButtonStyle.Icon; iconName: "x"; hint: "Закрыть"; onClicked: page.clicked = objectName }
            PushButton { objectName: "b-Floating"; style: ButtonStyle.Floating; iconName: "arrow-down"; hint: "Вниз"; count: 12 }
            PushButton { objectName: "b-Floating-none"; style: ButtonStyle.Floating; iconName: "at-sign"; hint: "Упоминания" }
            PushButton { objectName: "b-off"; style: ButtonStyle.Primary; text: "Нельзя"; enabled: false }
        }
    }
}
)";

TEST(Shapes, LabelsTakeTheirRolesLookAndFollowTheThemeAndScale) {
    // One expected look per text role. The colour is a pointer to a palette member and not a
    // colour, so the same row can be checked against the light and the dark palette.
    struct Case {
        const char *role;
        double rem;
        int weight;
        QColor theme::Palette::*colour;
    };
    using P = theme::Palette;
    // Sizes are in rem of 16 pixels at scale 1, so 1.0625 is 17 pixels, 0.8125 is 13 and 0.6875 is
    // 11. A new role needs a row here and a label in `kLooks`, or the test passes it by.
    const Case cases[] = {
        {"Title", 1.0625, 500, &P::text},
        {"Heading", 0.8125, 500, &P::text_muted},
        {"Label", 0.8125, 500, &P::text},
        {"Body", 0.875, 400, &P::text},
        {"Secondary", 0.875, 400, &P::text_secondary},
        {"Caption", 0.8125, 400, &P::text_muted},
        {"Small", 0.75, 400, &P::text_muted},
        {"Error", 0.8125, 400, &P::danger},
        {"OnMedia", 0.8125, 400, &P::on_scrim},
        {"Headline", 1.25, 600, &P::text},
        {"Name", 0.875, 500, &P::text},
        {"Note", 0.875, 400, &P::text_muted},
        {"Compact", 0.8125, 400, &P::text},
        {"Tag", 0.75, 500, &P::text},
        {"Detail", 0.8125, 400, &P::text_secondary},
        {"Fine", 0.75, 400, &P::text_secondary},
        {"Message", 0.9375, 400, &P::text},
        {"Subject", 0.9375, 500, &P::text},
        {"Tiny", 0.6875, 500, &P::text_muted},
        {"Display", 1.5, 500, &P::text},
        {"Strong", 0.875, 600, &P::text},
        {"Group", 0.8125, 600, &P::text_secondary},
    };
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        testing::Harness harness;
        ASSERT_TRUE(harness.load(kLooks));
        harness.park_pointer();
        harness.screenshot(shot("looks", light));
        for (const auto &c : cases) {
            // The object name is made from the role's name, as the scene's Repeater makes it.
            // "OnMedia" stands outside the Repeater, on a dark strip of its own, but follows the
            // same naming.
            auto *label = harness.find(QStringLiteral("role-%1").arg(QLatin1String(c.role)));
            ASSERT_NE(label, nullptr) << c.role;
            const QFont font = label->property("font").value<QFont>();
            // The expected size is rounded to whole pixels, as the font has it: 0.9375 * 16 = 15.
            EXPECT_DOUBLE_EQ(font.pixelSize(), std::round(16 * c.rem)) << c.role;
            EXPECT_EQ(font.weight(), c.weight) << c.role;
            // `palette()` is the palette of the current pass, and the member pointer picks this
            // role's colour from it.
            EXPECT_EQ(label->property("color").value<QColor>(), palette().*c.colour) << c.role;
        }
        // A role that is none reads as body text.
        EXPECT_DOUBLE_EQ(Theme::instance().textRem(99),
                         Theme::instance().textRem(int(text_role::Role::Body)));
    }
    // The settings' variant and text size reach a shown label, and the controls and digits that take a
    // role for their text.
    theme::init(true, 1.0);
    // A new scene, loaded in light at scale 1 and kept while the theme changes under it; the loop
    // above only showed that a scene loaded afterwards is right.
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kLooks));
    auto *title = harness.find(QStringLiteral("role-Title"));
    auto font = [&](const char *id) {
        return harness.find(QLatin1String(id))->property("font").value<QFont>();
    };
    // The sizes and weights of the roles given in the scene: Label is 0.8125 * 16 = 13 at weight
    // 500, Compact is 13 at 400 and Tag is 12 at 500.
    const std::tuple<const char *, int, int> controls[] = {
        {"text-button", 13, 500}, {"text-edit", 13, 400}, {"text-digits", 12, 500}};
    for (const auto &[id, size, weight] : controls) {
        EXPECT_EQ(font(id).pixelSize(), size) << id;
        EXPECT_EQ(font(id).weight(), weight) << id;
    }
    // Switches variant and scale with the scene already shown, and the items found before must
    // follow without being loaded again.
    theme::init(false, 1.25);
    // 16 * 1.25 * 1.0625 = 21.25, which is 21 in whole pixels. The controls below go from 13 to 16
    // (16.25 cut) and from 12 to 15.
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 21);
    EXPECT_EQ(title->property("color").value<QColor>(), theme::Palette::dark().text);
    for (const auto &[id, size, weight] : controls)
        EXPECT_EQ(font(id).pixelSize(), int(size * 1.25)) << id;
    // Puts the shared theme back, so a later test that doesn't set it does not start dark and
    // enlarged.
    theme::init(true, 1.0);
}

TEST(Shapes, TheCallBackdropIsADarkShadeOfThePersonsColour) {
    theme::init(false, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kLooks));
    // The scene makes its two shades from the same index, 3, so they can be compared with this
    // person's own colour.
    const QColor person = Theme::instance().personAt(3);
    // The flag of `personShade` picks the depth: false gives a lightness of 0.16 and true 0.05.
    // The hue must stay the person's in both. The two rectangles are invisible, as only their
    // colour is read.
    for (const auto &[id, lightness] : {std::pair{"shade-top", 0.16}, std::pair{"shade-deep", 0.05}}) {
        const QColor shade = harness.find(QLatin1String(id))->property("color").value<QColor>();
        EXPECT_NEAR(shade.hslHueF(), person.hslHueF(), 0.01) << id;
        // A small tolerance, because a colour with whole channel values can't hit a given
        // lightness exactly.
        EXPECT_NEAR(shade.lightnessF(), lightness, 0.01) << id;
    }
    theme::init(true, 1.0);
}

TEST(Shapes, ButtonStylesFromTheEnum) {
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        testing::Harness harness;
        ASSERT_TRUE(harness.load(kLooks));
        // A copy taken after the theme was set, so the expected colours belong to this pass.
        const auto p = palette();
        // `look` is the style the button has settled on after reading its `style`, so it shows
        // what an unknown number such as 99 turned into.
        auto look = [&](const char *id) { return harness.find(QLatin1String(id))->property("look").toInt(); };
        using S = button_style::Style;
        // A number that names no style draws as Secondary.
        EXPECT_EQ(look("b-none"), int(S::Secondary));
        // The C++ conversion gives nothing for a number that names no style; falling back to
        // Secondary is the button's part.
        EXPECT_EQ(button_style_of(int(S::Card)), S::Card);
        EXPECT_EQ(button_style_of(99), std::nullopt);

        // The fills at rest, with no pointer over the buttons. Outline, Text and Icon have none of
        // their own, and a Text button gains one when selected.
        const std::pair<const char *, QColor> fills[] = {
            {"b-Secondary", p.control},     {"b-Primary", p.accent},     {"b-Destructive", p.danger},
            {"b-Outline", Qt::transparent}, {"b-Text", Qt::transparent}, {"b-Text-selected", p.tint_strong},
            {"b-Card", p.surface},          {"b-Icon", Qt::transparent}, {"b-Floating", p.surface},
        };
        for (const auto &[id, fill] : fills)
            EXPECT_EQ(background_of(harness.find(QLatin1String(id))), fill) << id;
        // Round buttons are their size; the badge shows a count above 0.
        auto *floating = harness.find(QStringLiteral("b-Floating"));
        // At scale 1 a floating button is 40 wide and an icon button 32, whatever their hint says.
        EXPECT_EQ(floating->width(), 40);
        EXPECT_EQ(harness.find(QStringLiteral("b-Icon"))->width(), 32);
        // A badge is named after its button with "-badge" added. The first button has a count of
        // 12; the second sets none and has its badge hidden.
        EXPECT_TRUE(harness.find(QStringLiteral("b-Floating-badge"))->isVisible());
        EXPECT_FALSE(harness.find(QStringLiteral("b-Floating-none-badge"))->isVisible());
        harness.park_pointer();
        harness.screenshot(shot("buttons", light));

        ASSERT_TRUE(harness.click(QStringLiteral("b-Icon")));
        // The handler stores the name of the button that was clicked, which shows that the click
        // reached this one and not a neighbour.
        EXPECT_EQ(harness.root()->property("clicked").toString(), QStringLiteral("b-Icon"));
        ASSERT_TRUE(harness.click(QStringLiteral("b-Text")));
        EXPECT_EQ(harness.root()->property("clicked").toString(), QStringLiteral("b-Text"));
        // Hovered, an icon button takes its hover fill.
        auto *icon = harness.find(QStringLiteral("b-Icon"));
        // (16, 16) is the middle of the 32 pixel button. The fill is waited for, since it need not
        // have changed by the time the move returns.
        QTest::mouseMove(&harness.window(), icon->mapToScene({16, 16}).toPoint());
        ASSERT_TRUE(harness.wait_until([&] { return background_of(icon) == p.control_hover; }));
    }
}

// --- A person row and a list page over a loaded list --------------------------------------------------

struct Person {
    // The number also names the row and picks its colour: person 7 becomes `person-7` with index 7
    // % 7 = 0, and person 8 gets index 1.
    qint64 id = 0;
    QString name;
    QString username;
};

// A loaded list whose loading never ends by itself: the test asks for a load and then plays the
// answer with `loaded` or `failed`, so each state can be held and looked at. The rows go to QML as
// a property that is read again on the inherited `changed` signal.
class Roster : public LoadedList<Person> {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ row_maps NOTIFY changed)

public:
    int loads = 0;
    // Person is a plain struct that QML can't read fields from, so each one is turned into a map.
    // The keys are the names the delegate uses in `modelData`, and the list is built anew at each
    // read.
    QVariantList row_maps() const {
        QVariantList out;
        for (const auto &p : rows())
            out.push_back(QVariantMap{{QStringLiteral("id"), p.id},
                                      {QStringLiteral("name"), p.name},
                                      {QStringLiteral("username"), p.username}});
        return out;
    }
    Q_INVOKABLE void choose(const QString &name) { chosen = name; }
    QString chosen;

protected:
    // Only counts the request, so the list stays in Loading until the test gives an outcome.
    void load() override { ++loads; }
};

// The smallest form draft: one text that differs from its first value or doesn't. The base class
// supplies the busy state and the failure.
class Nickname : public FormDraft {
public:
    QString initial = QStringLiteral("anna");
    // Starts as a copy of `initial`, which works because members are initialised in the order they
    // are declared; `initial` has to stay above it.
    QString now = initial;
    bool changes() const override { return now != initial; }
    bool can_save() const override { return changes() && !is_busy(); }
    // Does nothing, since the test calls `start` and `finish` itself to play a save from its
    // beginning to its answer.
    void save() override {}
    void cancel() override {}
};

TEST(LoadedLists, SettleAsLoadingFailedEmptyOrReady) {
    Roster roster;
    using State = LoadedListBase::State;
    int notified = 0;
    QObject::connect(&roster, &Entity::changed, [&] { ++notified; });
    // A list counts as loading even before the first request, so a page shown early doesn't claim
    // to be empty.
    EXPECT_EQ(roster.state(), State::Loading);
    roster.reload();
    // `reload` goes through the virtual `load`, once per call.
    EXPECT_EQ(roster.loads, 1);
    roster.failed(QStringLiteral("Нет соединения"));
    EXPECT_EQ(roster.state(), State::Failed);
    EXPECT_EQ(roster.failure(), QStringLiteral("Нет соединения"));
    // A change of a list that has not loaded does nothing.
    roster.change([](auto &rows) { rows.push_back({}); });
    EXPECT_TRUE(roster.rows().empty());
    // Trying again takes the list out of Failed and clears the old text at once, before any answer
    // has come.
    roster.reload();
    EXPECT_EQ(roster.state(), State::Loading);
    EXPECT_EQ(roster.failure(), QString());
    roster.loaded({{1, QStringLiteral("Анна"), {}}});
    EXPECT_EQ(roster.state(), State::Ready);
    // Removing the last row leaves it empty; every step notified.
    const int before = notified;
    // A change to a loaded list settles the state again from the rows that are left, so clearing
    // the single row gives Empty and not Ready. It also notifies exactly once.
    roster.change([](auto &rows) { rows.clear(); });
    EXPECT_EQ(roster.state(), State::Empty);
    EXPECT_EQ(notified, before + 1);

    Nickname draft;
    // An untouched draft may be left with Escape. Once the text differs from the initial one,
    // Escape must not throw it away.
    EXPECT_TRUE(draft.escapable());
    draft.now = QStringLiteral("anya");
    // `now` is a plain field, so the draft has to be told about the edit.
    draft.edited();
    EXPECT_FALSE(draft.escapable());
    draft.start();
    EXPECT_TRUE(draft.is_busy());
    // Finishing with a text means the save failed: the draft is free again and keeps the text to
    // show.
    draft.finish(QStringLiteral("Занято"));
    EXPECT_FALSE(draft.is_busy());
    EXPECT_EQ(draft.failure_text(), QStringLiteral("Занято"));
    // The next edit drops the failure, as it spoke of the text before the change.
    draft.edited();
    EXPECT_EQ(draft.failure_text(), QString());
    draft.start();
    // Finishing without a text is success and leaves no failure behind.
    draft.finish();
    EXPECT_EQ(draft.failure_text(), QString());
}

// A page bound to a list object, with one row per person. `names` is the prefix of the page's
// parts, such as `banned-loading`, `banned-retry` and `banned-search`. The page takes the state
// from `list` and the rows from `model`, so both are given.
const QByteArray kListPage = R"(
import QtQuick
import QtQuick.Layouts
import Wemb.Ui
Rectangle {
    id: page
    property LoadedList roster
    property string searched
    color: Theme.colors.background
    ListPage {
        x: 24; y: 24; width: 420
        names: "banned-"
        title: "Заблокированные"
        list: page.roster
        emptyText: "Никого не заблокировали."
        searchPlaceholder: "Поиск"
        onSearched: (text) => page.searched = text
        model: page.roster.rows
        delegate: PersonRow {
            required property var modelData
            objectName: "person-" + modelData.id
            width: ListView.view.width
            name: modelData.name
            secondary: modelData.username
            personIndex: modelData.id % 7
            clickable: true
            onClicked: page.roster.choose(modelData.name)
            PushButton { objectName: "unban-" + modelData.id; text: "Разблокировать" }
        }
    }
}
)";

TEST(Shapes, AListPageShowsEachStateOfItsListAndItsPeople) {
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        // Made before the harness, so the page never outlives the list it is bound to.
        Roster roster;
        testing::Harness harness;
        ASSERT_TRUE(
            harness.load(kListPage, {{QStringLiteral("roster"), QVariant::fromValue<QObject *>(&roster)}}));
        roster.reload();
        // True only for a part that exists and can be seen. The page may leave out a part or hide
        // it in a given state, and the checks accept either.
        auto shown = [&](const char *id) {
            auto *item = harness.find(QLatin1String(id));
            return item != nullptr && item->isVisible();
        };
        EXPECT_TRUE(shown("banned-loading"));
        EXPECT_FALSE(shown("banned-rows"));

        roster.failed(QStringLiteral("Не удалось загрузить список."));
        EXPECT_TRUE(shown("banned-failure"));
        EXPECT_FALSE(shown("banned-loading"));
        harness.park_pointer();
        harness.screenshot(shot("list-failed", light));
        // The retry button calls the list's `reload`: the second load after the one the test asked
        // for itself. The page must return from the failure to its loading state.
        ASSERT_TRUE(harness.click(QStringLiteral("banned-retry")));
        EXPECT_EQ(roster.loads, 2);
        EXPECT_TRUE(shown("banned-loading"));

        // An answer without rows is a state of its own, with the text for an empty list, and not a
        // page of no rows.
        roster.loaded({});
        EXPECT_TRUE(shown("banned-empty"));
        roster.loaded({{7, QStringLiteral("Анна Петрова"), QStringLiteral("@anna")},
                       {8, QStringLiteral("Борис Стоун"), {}}});
        // The view makes its delegates on its own time, so the last person's row is waited for
        // before the checks.
        ASSERT_TRUE(harness.wait_until([&] { return shown("person-8"); }));
        EXPECT_FALSE(shown("banned-empty"));
        // The click gives the search field the focus, so that the typed letters go to it and come
        // out through `onSearched`.
        harness.click(harness.find(QStringLiteral("banned-search")));
        harness.type(QStringLiteral("ан"));
        EXPECT_EQ(harness.root()->property("searched").toString(), QStringLiteral("ан"));
        harness.park_pointer();
        harness.screenshot(shot("list-ready", light));
        // The row has a button inside it, yet a click on the row itself must report the person
        // through `choose`.
        ASSERT_TRUE(harness.click(QStringLiteral("person-7")));
        EXPECT_EQ(roster.chosen, QStringLiteral("Анна Петрова"));
        EXPECT_TRUE(shown("unban-8"));
    }
}

// --- Menus from typed entries and the popups' colours -------------------------------------------------

class Chooser : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    // Empty until a menu hands an entry back, so a test can tell no choice from a choice of a
    // default entry.
    std::optional<MenuEntry> chosen;
    QString reason;
    // One menu with seven kinds of entry in use. Each handles a different field: the check carries
    // `checked`, the disabled action `enabled`, the submenu its own `entries`. The separator and
    // the report give nothing but their kind.
    QVariantList entries() const {
        using K = MenuEntry::Kind;
        // The chat id is 2^53 + 1, the first whole number a double can't hold; passed through a
        // JavaScript number it would come back as 9007199254740992.
        return menu_entries({
            {.kind = K::Heading, .id = QStringLiteral("m-heading"), .text = QStringLiteral("Чат")},
            {.kind = K::Action,
             .id = QStringLiteral("m-pin"),
             .text = QStringLiteral("Закрепить"),
             .icon = QStringLiteral("pin"),
             .action = 1,
             .args = {{QStringLiteral("chat"), QVariant::fromValue<qint64>(9007199254740993)}}},
            {.kind = K::Check,
             .id = QStringLiteral("m-mute"),
             .text = QStringLiteral("Без звука"),
             .checked = true,
             .action = 2},
            {.kind = K::Action,
             .id = QStringLiteral("m-off"),
             .text = QStringLiteral("Недоступно"),
             .enabled = false},
            {.kind = K::Submenu,
             .id = QStringLiteral("m-folder"),
             .text = QStringLiteral("В папку"),
             .icon = QStringLiteral("folder"),
             .entries = {{.kind = K::Action,
                          .id = QStringLiteral("m-work"),
                          .text = QStringLiteral("Работа"),
                          .action = 3}}},
            {.kind = K::Separator},
            {.kind = K::Report},
            {.kind = K::Destructive,
             .id = QStringLiteral("m-delete"),
             .text = QStringLiteral("Удалить чат"),
             .icon = QStringLiteral("trash"),
             .action = 4},
        });
    }
    // The parameter type is written with its full namespace, because the meta-object keeps it as
    // text and QML looks the type up by that name.
    Q_INVOKABLE void choose(const wemb::ui::MenuEntry &entry) { chosen = entry; }
    // A report entry opens a choice of reasons, so the reason comes as a second value beside the
    // entry it was chosen from.
    Q_INVOKABLE void report(const wemb::ui::MenuEntry &entry, const QString &why) {
        chosen = entry;
        reason = why;
    }
};

// The menu is a component and is created anew by each `openMenu`; with `once` it is destroyed
// after it closes. The popover is a single fixed object anchored to an invisible item. Both
// functions are there for C++ to call.
const QByteArray kMenu = R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    id: root
    property QtObject chooser
    Rectangle { anchors.fill: parent; color: Theme.colors.surface }
    Item { id: anchor; x: 500; y: 40; width: 40; height: 20 }
    property Component menu: EntriesMenu {
        objectName: "entries"
        once: true
        entries: root.chooser.entries
        onChosen: (entry) => root.chooser.choose(entry)
        onReported: (entry, reason) => root.chooser.report(entry, reason)
    }
    Popover {
        id: card
        objectName: "card"
        anchorItem: anchor
        width: 200; height: 80
        Label { text: "Карточка" }
    }
    function openMenu() { const m = menu.createObject(root); m.popup(40, 40); return m }
    function openCard() { card.open() }
}
)";

TEST(Shapes, AMenuOfTypedEntriesHandsTheChosenEntryBackWhole) {
    for (const bool light : {true, false}) {
        theme::init(light, 1.0);
        Chooser chooser;
        testing::Harness harness;
        ASSERT_TRUE(harness.load(
            kMenu, {{QStringLiteral("chooser"), QVariant::fromValue<QObject *>(&chooser)}}, {720, 480}));
        // Opens a new menu and waits until its last entry exists, so the lookups that follow find
        // a complete menu. A QML function without declared types returns a QVariant, hence the
        // return argument.
        auto open = [&] {
            QVariant menu;
            QMetaObject::invokeMethod(harness.root(), "openMenu", Q_RETURN_ARG(QVariant, menu));
            harness.wait_until([&] { return harness.find(QStringLiteral("m-delete")) != nullptr; });
            return QPointer<QObject>(menu.value<QObject *>());
        };
        QPointer<QObject> menu = open();
        ASSERT_TRUE(menu);
        // Kinds: a check mark, a disabled entry, the danger colour, the heading; the popup colours.
        EXPECT_TRUE(harness.find(QStringLiteral("m-mute"))->property("checked").toBool());
        // Two entries can't be chosen for different reasons: this one was given `enabled = false`,
        // while the heading below is disabled by its kind.
        EXPECT_FALSE(harness.find(QStringLiteral("m-off"))->isEnabled());
        EXPECT_TRUE(harness.find(QStringLiteral("m-delete"))->property("danger").toBool());
        EXPECT_FALSE(harness.find(QStringLiteral("m-pin"))->property("danger").toBool());
        EXPECT_FALSE(harness.find(QStringLiteral("m-heading"))->isEnabled());
        // A popup's palette is itself an object with a property per colour role, so it is read in
        // two steps and shows the present colours at each call.
        auto colours = [&](QObject *popup) { return popup->property("palette").value<QObject *>(); };
        EXPECT_EQ(colours(menu)->property("window").value<QColor>(), palette().popover);
        EXPECT_EQ(colours(menu)->property("highlight").value<QColor>(), palette().tint_strong);
        harness.park_pointer();
        harness.screenshot(shot("entries-menu", light));

        // The id survives above 2^53: the entry goes back as a C++ value, not through a JavaScript number.
        ASSERT_TRUE(harness.click(QStringLiteral("m-pin")));
        ASSERT_TRUE(chooser.chosen);
        // The number and the arguments come back together with the entry, so the receiver need not
        // look it up again by its id.
        EXPECT_EQ(chooser.chosen->action, 1);
        EXPECT_EQ(chooser.chosen->args.value(QStringLiteral("chat")).toLongLong(), 9007199254740993);
        // The menu has to be gone before the next one is opened, as both have entries of the same
        // names.
        ASSERT_TRUE(harness.wait_until([&] { return menu.isNull(); }));

        // A submenu's entry, and a report reason with its entry.
        menu = open();
        ASSERT_TRUE(harness.click(QStringLiteral("m-folder")));
        // The submenu's entry may exist before its popup is shown, so visibility is waited for as
        // well; a click on a hidden item would miss.
        ASSERT_TRUE(harness.wait_until([&] {
            auto *work = harness.find(QStringLiteral("m-work"));
            return work != nullptr && work->isVisible();
        }));
        ASSERT_TRUE(harness.click(QStringLiteral("m-work")));
        EXPECT_EQ(chooser.chosen->id, QStringLiteral("m-work"));
        ASSERT_TRUE(harness.wait_until([&] { return menu.isNull(); }));
        menu = open();
        // Searched among the menu's child objects and raised by its signal, so the submenu with
        // the reasons need not be opened first.
        auto *age = menu->findChild<QObject *>(QStringLiteral("report-age"));
        ASSERT_NE(age, nullptr);
        QMetaObject::invokeMethod(age, "triggered");
        // The entry in the list had only its kind; its reasons, such as "age", are supplied by the
        // menu.
        EXPECT_EQ(chooser.chosen->kind, MenuEntry::Kind::Report);
        EXPECT_EQ(chooser.reason, QStringLiteral("age"));
        // Raising the signal directly is no real click, so the menu may still be open; the
        // QPointer says whether there is one left to close.
        if (menu)
            QMetaObject::invokeMethod(menu, "close");

        // A popover takes the same colours, and follows a change of theme.
        QMetaObject::invokeMethod(harness.root(), "openCard");
        // A popup is not a visual item, so it is looked up as a child object of the root and not
        // with the harness's search for items.
        auto *card = harness.root()->findChild<QObject *>(QStringLiteral("card"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(colours(card)->property("window").value<QColor>(), palette().popover);
        // Changes the variant while the card is open. `palette()` now gives the other theme's
        // colours, so the same comparison holds only if the popup has followed.
        theme::init(!light, 1.0);
        EXPECT_EQ(colours(card)->property("window").value<QColor>(), palette().popover);
        EXPECT_EQ(colours(card)->property("dark").value<QColor>(), palette().text_secondary);
    }
    // The loop ends with the variant turned over, so the shared theme is set back to light for
    // later tests.
    theme::init(true, 1.0);
}

// The number a chosen entry hands back is read as the area's enum only when it names one of its values.
TEST(Shapes, ANumberFromQmlIsReadAsAnEnumOnlyWhenItNamesAValue) {
    using K = MenuEntry::Kind;
    // A number that names a value converts to it, and so does 0, which is Action and must not be
    // taken for "no value".
    EXPECT_EQ(enum_of<K>(int(K::Check)), K::Check);
    EXPECT_EQ(enum_of<K>(0), K::Action);
    // Values on both sides of the range: below the first, just past `Custom`, which is the last,
    // and far beyond. Each gives nothing instead of an enum without a name.
    for (const int stray : {-1, int(K::Custom) + 1, 1 << 20})
        EXPECT_EQ(enum_of<K>(stray), std::nullopt) << stray;
}

} // namespace
} // namespace wemb::ui

#include "shapes_test.moc"
