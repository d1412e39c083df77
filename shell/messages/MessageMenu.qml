import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages

// The menu of a message the server has accepted, made from the message actions' entries; a chosen entry
// goes back to them.
ContextMenu {
    id: menu
    objectName: "message-menu"
    property MessageActions actions
    property var entries: []

    Component { id: entryItem; EntryItem {} }
    Component { id: separatorItem; MenuLine {} }
    Component { id: reportMenu; ReportMenu {} }

    Component.onCompleted: {
        for (const entry of entries) {
            if (entry.kind === "separator") {
                menu.addEntry(separatorItem)
            } else if (entry.kind === "report") {
                const report = reportMenu.createObject(menu)
                report.reported.connect((reason) => menu.actions.reported(reason))
                menu.addMenu(report)
            } else {
                const item = menu.addEntry(entryItem, { entry: entry })
                item.triggered.connect(() => menu.actions.chosen(entry.action))
            }
        }
    }
    onClosed: destroy()
}
