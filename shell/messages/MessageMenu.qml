import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// The menu of a message the server has accepted, made from the message actions' entries; a chosen entry
// goes back to them.
ContextMenu {
    id: menu
    objectName: "message-menu"
    property MessageActions actions
    property var entries: []

    Component { id: entryItem; EntryItem {} }
    Component { id: separatorItem; MenuSeparator {} }
    Component { id: reportMenu; ReportMenu {} }

    Component.onCompleted: {
        for (const entry of entries) {
            if (entry.kind === "separator") {
                menu.addItem(separatorItem.createObject(menu))
            } else if (entry.kind === "report") {
                const report = reportMenu.createObject(menu)
                report.reported.connect((reason) => menu.actions.reported(reason))
                menu.addMenu(report)
            } else {
                const item = entryItem.createObject(menu, { entry: entry })
                item.triggered.connect(() => menu.actions.chosen(entry.action))
                menu.addItem(item)
            }
        }
    }
    onClosed: destroy()
}
