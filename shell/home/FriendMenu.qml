import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// The menu of a friend row: write, and remove in the danger style.
ContextMenu {
    id: menu
    objectName: "friend-menu"
    property HomeState home
    property double key: 0
    property var entries: []

    Component { id: entryItem; EntryItem {} }

    Component.onCompleted: {
        for (const entry of entries) {
            const item = menu.addEntry(entryItem, { entry: entry })
            item.triggered.connect(() => menu.home.chosen(entry.action, menu.key))
        }
    }
    onClosed: destroy()
}
