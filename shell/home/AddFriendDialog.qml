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

        Label {
            Layout.fillWidth: true
            text: I18n.tr("Добавить друга")
            role: TextRole.Title
        }
        Field {
            objectName: "add-friend-input"
            Layout.fillWidth: true
            input: dialog.adding.input
            enabled: !dialog.adding.sending
            focus: true
        }
        Label {
            Layout.fillWidth: true
            text: I18n.tr("Добавьте друга по имени или коду.")
            role: TextRole.Caption
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "add-friend-error"
            Layout.fillWidth: true
            visible: dialog.adding.error !== ""
            text: dialog.adding.error
            role: TextRole.Error
            wrapMode: Text.Wrap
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
                style: ButtonStyle.Primary
                enabled: dialog.adding.canSend
                busy: dialog.adding.sending
                text: dialog.adding.sending ? I18n.tr("Отправляем…") : I18n.tr("Отправить заявку")
                onClicked: dialog.home.send(dialog.adding)
            }
        }
    }
}
