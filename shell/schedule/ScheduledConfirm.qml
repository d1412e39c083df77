import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// "Удалить сообщение?" over the scheduled messages: cancel closes it, the action deletes the message.
Dialog {
    id: dialog
    required property ScheduledListing listing
    required property var message
    property Shell shell
    objectName: "confirm"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "confirm"
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Удалить сообщение?")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Оно не будет отправлено.")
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
                onClicked: dialog.close()
            }
            PushButton {
                objectName: "confirm-action"
                text: I18n.tr("Удалить")
                style: "danger"
                onClicked: dialog.listing.confirmed_delete(dialog.message)
            }
        }
    }
}
