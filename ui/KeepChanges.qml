import QtQuick
import QtQuick.Layouts

// Cancelling an editor with changes: keep editing, drop them, or (when it can be saved) save them.
// `form` answers keep_editing(), keep_drop() and keep_save(); `names` prefixes the controls' names.
Dialog {
    id: dialog
    property var form
    property bool savable
    // Why it cannot be saved as it stands.
    property string missing
    property string names: "keep-"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        objectName: dialog.names + "body"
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
            objectName: dialog.names + "unsaved"
            visible: !dialog.savable
            Layout.fillWidth: true
            text: dialog.missing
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
                objectName: dialog.names + "editing"
                text: I18n.tr("Продолжить правку")
                onClicked: dialog.form.keep_editing()
            }
            PushButton {
                objectName: dialog.names + "drop"
                text: I18n.tr("Не сохранять")
                onClicked: dialog.form.keep_drop()
            }
            PushButton {
                objectName: dialog.names + "save"
                visible: dialog.savable
                style: "primary"
                text: I18n.tr("Сохранить")
                onClicked: dialog.form.keep_save()
            }
        }
    }
}
