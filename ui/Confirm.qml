import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The window's one yes/no confirmation: the title, the text when there is one, then "Отмена" and the
// action at the end of the footer.
Dialog {
    id: dialog
    required property Confirmation confirmation
    objectName: "confirm"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        objectName: "confirm-body"
        spacing: 12

        Text {
            objectName: "confirm-title"
            Layout.fillWidth: true
            text: dialog.confirmation.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            objectName: "confirm-text"
            Layout.fillWidth: true
            visible: dialog.confirmation.hasText
            text: dialog.confirmation.text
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
                objectName: "confirm-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.confirmation.cancel()
            }
            PushButton {
                objectName: "confirm-action"
                text: dialog.confirmation.action
                style: dialog.confirmation.danger ? "danger" : "primary"
                onClicked: dialog.confirmation.confirm()
            }
        }
    }
}
