import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Polls

// The discard question over the poll form: "Продолжить редактирование" goes back to the form,
// "Не создавать" closes both.
ConfirmDialog {
    id: dialog
    required property PollForm form
    property Shell shell
    objectName: "poll-discard-question"
    width: Theme.rem(27.5)
    names: "poll-"
    cancelName: "keep"
    cancelText: I18n.tr("Продолжить редактирование")
    actionName: "discard"
    actionText: I18n.tr("Не создавать")
    onCancelled: dialog.form.keep()
    onConfirmed: dialog.form.discard()
}
