import QtQuick
import Wemb.Shell
import Wemb.Shell.Messages

// The delete confirmation of a message, an album or the selected messages, and the closing of a poll:
// the actions read the button, and a cancel only closes the dialog.
ButtonsDialog {
    property MessageActions actions
    onChosen: (action) => actions.confirmed(action)
}
