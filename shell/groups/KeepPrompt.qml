import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// Cancelling the group editor with changes: keep editing, drop them, or (with a title) save them.
Dialog {
    id: dialog
    property GroupsState groups
    property GroupForm form
    property bool titled
    objectName: "keep-prompt"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        objectName: "keep-prompt-body"
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Сохранить изменения?")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            objectName: "keep-untitled"
            visible: !dialog.titled
            Layout.fillWidth: true
            text: I18n.tr("Чтобы сохранить, нужно название группы.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "keep-editing"
                text: I18n.tr("Продолжить правку")
                onClicked: dialog.form.keep_editing()
            }
            PushButton {
                objectName: "keep-drop"
                text: I18n.tr("Не сохранять")
                onClicked: dialog.form.keep_drop()
            }
            PushButton {
                objectName: "keep-save"
                visible: dialog.titled
                style: "primary"
                text: I18n.tr("Сохранить")
                onClicked: dialog.form.keep_save()
            }
        }
    }
}
