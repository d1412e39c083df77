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
        ActionFooter {
            Layout.topMargin: 4
            error: dialog.adding.error
            errorName: "add-friend-error"
            cancelName: "add-friend-cancel"
            actionName: "add-friend-send"
            actionText: dialog.adding.sending ? I18n.tr("Отправляем…") : I18n.tr("Отправить заявку")
            actionEnabled: dialog.adding.canSend
            busy: dialog.adding.sending
            onCancelClicked: dialog.close()
            onActionClicked: dialog.home.send(dialog.adding)
        }
    }
}
