import QtQuick
import Wemb.Ui
import Wemb.Shell.Messages

// The menu of a message the server has accepted, made from the message actions' entries; a chosen entry
// goes back to them.
EntriesMenu {
    objectName: "message-menu"
    property MessageActions actions
    once: true
    onChosen: (entry) => actions.chosen(entry.action)
    onReported: (entry, reason) => actions.reported(reason)
}
