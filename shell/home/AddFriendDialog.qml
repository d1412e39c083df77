import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// Adding a friend by user name or code: the input, the hint, the last failure, cancel and send.
Dialog {
    id: dialog
    property HomeState home
    property AddFriend adding
    objectName: "add-friend-dialog"
    width: Theme.rem(26)

    contentItem: ColumnLayout {
        objectName: "add-friend-dialog-body"
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: I18n.tr("Добавить друга")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Field {
            objectName: "add-friend-input"
            Layout.fillWidth: true
            input: dialog.adding.input
            enabled: !dialog.adding.sending
            focus: true
        }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Добавьте друга по имени или коду.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        Text {
            objectName: "add-friend-error"
            Layout.fillWidth: true
            visible: dialog.adding.error !== ""
            text: dialog.adding.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            PushButton {
                objectName: "add-friend-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.close()
            }
            PushButton {
                objectName: "add-friend-send"
                style: "primary"
                enabled: dialog.adding.canSend
                busy: dialog.adding.sending
                text: dialog.adding.sending ? I18n.tr("Отправляем…") : I18n.tr("Отправить заявку")
                onClicked: dialog.home.send(dialog.adding)
            }
        }
    }
}
