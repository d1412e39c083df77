import QtQuick
import QtQuick.Controls
import QtQml.Models
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// The actions on one planned message: send it now, change its time, delete it.
ContextMenu {
    id: menu
    objectName: "scheduled-row-menu"
    required property ScheduledListing listing
    required property var message
    parent: Overlay.overlay
    onClosed: destroy()

    Instantiator {
        model: menu.listing.row_menu()
        delegate: MenuEntry {
            required property var modelData
            objectName: "scheduled-" + modelData.action
            text: modelData.text
            iconName: modelData.icon || ""
            onTriggered: menu.listing.row_chosen(modelData.action, menu.message)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
