import QtQuick
import QtQuick.Controls
import QtQml.Models
import Wemb.Ui

// The "report" submenu of every context menu: one entry per reason; `reported` carries the reason's id.
Menu {
    id: menu
    objectName: "report-menu"
    title: I18n.tr("Пожаловаться")
    icon.source: "image://wemb/icons/flag.svg"
    signal reported(string reason)

    Instantiator {
        model: Parts.reportReasons()
        delegate: MenuItem {
            required property var modelData
            objectName: "report-" + modelData.id
            text: modelData.label
            onTriggered: menu.reported(modelData.id)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
