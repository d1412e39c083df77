import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// A context menu made from a list of entries (the sidebar's, the group views'); a chosen entry goes back
// to the entity that made them, with its action and arguments.
ContextMenu {
    id: menu
    // The sidebar or another entity with chosen(action, args).
    property QtObject sidebar
    property var entries: []

    Component { id: entryItem; EntryItem {} }
    Component { id: separatorItem; MenuLine {} }
    Component { id: submenu; EntrySubmenu {} }
    Component { id: reportMenu; ReportMenu {} }
    Component { id: headingItem; MenuHeading {} }

    function fill(target, list) {
        for (const entry of list) {
            if (entry.kind === "separator") {
                target.addEntry(separatorItem)
            } else if (entry.kind === "heading") {
                target.addEntry(headingItem, { text: entry.label, objectName: entry.id })
            } else if (entry.kind === "submenu") {
                const sub = submenu.createObject(target, { title: entry.label, objectName: entry.id, iconName: entry.icon || "" })
                fill(sub, entry.entries)
                target.addMenu(sub)
            } else if (entry.kind === "report") {
                const report = reportMenu.createObject(target)
                report.reported.connect((reason) => {
                    const args = Object.assign({}, entry.args)
                    args.reason = reason
                    menu.sidebar.chosen(entry.action, args)
                })
                target.addMenu(report)
            } else {
                const item = target.addEntry(entryItem, { entry: entry })
                item.triggered.connect(() => menu.sidebar.chosen(entry.action, entry.args))
            }
        }
    }

    Component.onCompleted: fill(menu, entries)
    onClosed: destroy()
}
