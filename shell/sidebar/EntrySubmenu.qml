import QtQuick
import QtQuick.Controls
import Wemb.Ui

// A submenu of the sidebar's menus, in the theme's colours.
Menu {
    palette.window: Theme.colors.popover
    palette.windowText: Theme.colors.text
    palette.base: Theme.colors.popover
    palette.text: Theme.colors.text
    palette.buttonText: Theme.colors.text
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
}
