import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// The question before a friend is removed.
ConfirmDialog {
    id: dialog
    property HomeState home
    property string account
    objectName: "remove-friend"
    names: "confirm-"
    bodyName: "remove-friend-body"
    width: Theme.rem(26)
    title: I18n.tr("Удалить из друзей?")
    actionText: I18n.tr("Удалить")
    onCancelled: dialog.close()
    onConfirmed: dialog.home.confirmed(dialog.account)
}
