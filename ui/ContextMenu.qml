import QtQuick
import Wemb.Ui
import QtQuick.Controls

// A context menu that opens at the pointer and stays inside the window.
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
    parent: Overlay.overlay

    // Opens at the point (x, y) of `item`.
    function openAt(item, px, py) {
        const at = item.mapToItem(null, px, py)
        const place = Placement.menu(at, Qt.size(implicitWidth, implicitHeight),
                                     Qt.size(parent.width, parent.height))
        popup(place.x, place.y)
    }
}
