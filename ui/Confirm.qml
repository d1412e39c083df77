import QtQuick
import Wemb.Ui

// The window's one yes/no confirmation (ui::ask): the title, the text when there is one, then "Отмена"
// and the action at the end of the footer.
ConfirmDialog {
    id: dialog
    required property Confirmation confirmation
    objectName: "confirm"
    title: confirmation.title
    text: confirmation.hasText ? confirmation.text : ""
    actionText: confirmation.action
    actionStyle: confirmation.danger ? ButtonStyle.Destructive : ButtonStyle.Primary
    onCancelled: confirmation.cancel()
    onConfirmed: confirmation.confirm()
}
