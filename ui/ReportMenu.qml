import QtQuick
import QtQml.Models
import Wemb.Ui

// The "report" submenu of every context menu: one entry per reason; `reported` carries the reason's id.
ContextMenu {
    id: menu
    objectName: "report-menu"
    title: I18n.tr("Пожаловаться")
    // The icon of the entry that opens it.
    readonly property string iconName: "flag"
    signal reported(string reason)

    Instantiator {
        model: Parts.reportReasons()
        delegate: MenuEntry {
            required property var modelData
            objectName: "report-" + modelData.id
            text: modelData.label
            onTriggered: menu.reported(modelData.id)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
