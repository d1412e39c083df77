import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Dock

// The question before signing out.
ConfirmDialog {
    id: dialog
    property DockState dock
    objectName: "sign-out"
    names: "sign-out-"
    actionName: "confirm"
    width: Theme.rem(27.5)
    title: I18n.tr("Выйти из аккаунта?")
    text: I18n.tr("Чаты исчезнут с этого компьютера. На сервере и других устройствах они останутся.")
    actionText: I18n.tr("Выйти из аккаунта")
    onCancelled: dialog.dock.sign_out_cancelled()
    onConfirmed: dialog.dock.sign_out_confirmed()
}
