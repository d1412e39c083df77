import QtQuick
import Wemb.Ui

// A context menu made from an area's MenuEntry values (ui::menu_entries), read once when it is made;
// a chosen entry comes back whole through `chosen`, a report reason through `reported`.
ContextMenu {
    id: menu
    property var entries: []
    // Draws the Custom entries; made with `entry` set.
    property Component custom: null
    // Draws the Heading entries in the view's own look instead of the kit's; made with `entry` set.
    property Component heading: null
    // Made for one opening: the menu goes once it has closed.
    property bool once: false
    signal chosen(var entry)
    signal reported(var entry, string reason)

    component Submenu: ContextMenu {
        // The icon of the entry that opens it.
        property string iconName
    }
    Component { id: actionItem; MenuEntry {} }
    Component { id: separatorItem; MenuLine {} }
    Component { id: headingItem; MenuHeading {} }
    Component { id: submenuItem; Submenu {} }
    Component { id: reportItem; ReportMenu {} }

    function fill(target, list) {
        for (const entry of list) {
            if (entry.kind === EntryKind.Separator) {
                target.addEntry(separatorItem)
            } else if (entry.kind === EntryKind.Heading) {
                if (menu.heading)
                    target.addEntry(menu.heading, { objectName: entry.id, entry: entry })
                else
                    target.addEntry(headingItem, { objectName: entry.id, text: entry.text })
            } else if (entry.kind === EntryKind.Submenu) {
                const sub = submenuItem.createObject(target, { objectName: entry.id + "-menu", title: entry.text, iconName: entry.icon })
                fill(sub, entry.entries)
                target.addMenu(sub)
                // The entry that opens it carries the entry's name.
                target.itemAt(target.count - 1).objectName = entry.id
            } else if (entry.kind === EntryKind.Report) {
                const report = reportItem.createObject(target)
                report.reported.connect((reason) => menu.reported(entry, reason))
                target.addMenu(report)
            } else if (entry.kind === EntryKind.Custom) {
                if (menu.custom)
                    target.addEntry(menu.custom, { entry: entry })
            } else {
                const item = target.addEntry(actionItem, {
                    objectName: entry.id, text: entry.text, iconName: entry.icon, enabled: entry.enabled,
                    checkable: entry.kind === EntryKind.Check, checked: entry.checked,
                    danger: entry.kind === EntryKind.Destructive
                })
                item.triggered.connect(() => menu.chosen(entry))
            }
        }
    }

    Component.onCompleted: fill(menu, entries)
    onClosed: if (once) destroy()
}
