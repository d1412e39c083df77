import QtQuick
import Wemb.Shell
import Wemb.Shell.Messages

// The delete confirmation of a message, an album or the selected messages, and the closing of a poll:
// a button without an action cancels.
ButtonsDialog {
    property MessageActions actions
    onChosen: (action) => action === "" ? actions.close_dialogs(1) : actions.confirmed(action)
}
