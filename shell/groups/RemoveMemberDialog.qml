import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Removing a member from a group: only removing, or blocking as well.
ConfirmDialog {
    id: dialog
    property GroupsState groups
    objectName: "remove-member"
    names: "remove-"
    text: I18n.tr("Исключённый может вернуться по приглашению. Заблокированного нельзя будет снова добавить, пока его не уберут из удалённых пользователей.")
    actionName: "only"
    actionText: I18n.tr("Исключить")
    onCancelled: groups.remove_cancel()
    onConfirmed: groups.remove_chosen(false)

    PushButton {
        objectName: "remove-ban"
        style: ButtonStyle.Destructive
        text: I18n.tr("Заблокировать и исключить")
        onClicked: dialog.groups.remove_chosen(true)
    }
}
