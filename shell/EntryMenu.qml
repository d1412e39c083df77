import QtQuick
import Wemb.Ui

// The kit's menu over the entries of an entity with chosen(action, args) (the sidebar, the group views);
// a report reason goes back in the arguments as "reason".
EntriesMenu {
    // The sidebar or another entity with chosen(action, args).
    property QtObject sidebar
    once: true
    onChosen: (entry) => sidebar.chosen(entry.action, entry.args)
    onReported: (entry, reason) => {
        const args = Object.assign({}, entry.args)
        args.reason = reason
        sidebar.chosen(entry.action, args)
    }
}
