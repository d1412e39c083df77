import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// "Удалить сообщение?" over the scheduled messages: cancel closes it, the action deletes the message.
ConfirmDialog {
    id: dialog
    required property ScheduledListing listing
    required property string message
    property Shell shell
    objectName: "confirm"
    width: Theme.rem(27.5)
    title: I18n.tr("Удалить сообщение?")
    text: I18n.tr("Оно не будет отправлено.")
    actionText: I18n.tr("Удалить")
    onCancelled: dialog.close()
    onConfirmed: dialog.listing.confirmed_delete(dialog.message)
}
