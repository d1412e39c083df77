import QtQuick
import QtQuick.Controls
import QtQml.Models
import Wemb.Ui

// The "report" submenu of every context menu: one entry per reason; `reported` carries the reason's id.
// (Qt 6.4 gives a submenu's entry no icon of its own.)
Menu {
    id: menu
    // The controls take their colours from the theme, not from the platform.
    palette.window: Theme.colors.popover
    palette.windowText: Theme.colors.text
    palette.base: Theme.colors.popover
    palette.text: Theme.colors.text
    palette.buttonText: Theme.colors.text
    palette.brightText: Theme.colors.text
    palette.highlight: Theme.colors.tintStrong
    palette.highlightedText: Theme.colors.text
    palette.light: Theme.colors.controlHover
    palette.mid: Theme.colors.lineStrong
    palette.dark: Theme.colors.textSecondary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    background: Floating {
        implicitWidth: 200
        implicitHeight: 40
        radius: 10
    }
    objectName: "report-menu"
    title: I18n.tr("Пожаловаться")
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
