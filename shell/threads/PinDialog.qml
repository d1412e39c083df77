import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// The pin choices and the unpin question. A button closes the dialog, then pins in its way or unpins.
ButtonsDialog {
    id: dialog
    property Shell shell
    // The ids as text: a JavaScript number rounds one above 2^53.
    property string chat
    property string message
    onChosen: (action) => {
        dialog.close()
        ThreadsOf.of(dialog.shell).pin_chosen(dialog.chat, dialog.message, action)
    }
}
