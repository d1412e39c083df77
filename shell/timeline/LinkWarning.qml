import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The warning before a link whose text differs from where it leads.
ConfirmDialog {
    id: dialog
    objectName: "link-warning"
    // Given by the dialog stack as the dialog is made.
    property TimelineView view: null
    property string url
    property string message
    names: "open-"
    actionName: "link"
    title: I18n.tr("Открыть ссылку?")
    text: dialog.message
    actionText: I18n.tr("Открыть")
    // A link that hides where it leads: staying is the default, Enter included.
    actionStyle: ButtonStyle.Outline
    cancelDefault: true
    onCancelled: dialog.close()
    onConfirmed: {
        dialog.close()
        if (dialog.view)
            dialog.view.open_link(dialog.url)
    }
}
