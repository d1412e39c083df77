import QtQuick
import QtQml.Models
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The menu of a message on its way: cancel its sending, or, once it failed, why, then send it again or
// delete it.
ContextMenu {
    id: menu
    objectName: "send-menu"
    required property TimelineView view
    property var entries: []
    onClosed: destroy()

    Instantiator {
        model: menu.entries
        delegate: MenuEntry {
            required property var modelData
            objectName: modelData.id
            text: modelData.text
            iconName: modelData.icon || ""
            enabled: modelData.enabled
            onTriggered: menu.view.send_chosen(modelData.action, modelData.key)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
