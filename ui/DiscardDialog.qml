import QtQuick
import Wemb.Ui

// Leaving a form with changes: keep editing, or drop them; a savable form also offers to save, and then
// dropping is a plain choice before the save.
ConfirmDialog {
    id: dialog
    property bool savable: false
    property string dropText: I18n.tr("Не сохранять")
    property string saveText: I18n.tr("Сохранить")
    signal kept()
    signal dropped()
    signal saved()
    names: "discard-"
    text: I18n.tr("Введённое не сохранится.")
    cancelName: "keep"
    cancelText: I18n.tr("Продолжить")
    actionName: savable ? "save" : "drop"
    actionText: savable ? saveText : dropText
    actionStyle: savable ? ButtonStyle.Primary : ButtonStyle.Destructive
    onCancelled: kept()
    onConfirmed: savable ? saved() : dropped()

    PushButton {
        objectName: dialog.savable ? dialog.names + "drop" : ""
        visible: dialog.savable
        text: dialog.dropText
        onClicked: dialog.dropped()
    }
}
