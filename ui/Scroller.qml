import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's scroll bar: a thin rounded handle in the theme's line colour, shown while the list scrolls
// or the pointer is over it; nothing moves at rest.
ScrollBar {
    id: bar
    padding: 2
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: bar.pressed ? Theme.colors.textSecondary : Theme.colors.lineStrong
        opacity: bar.policy === ScrollBar.AlwaysOn || (bar.active && bar.size < 1) ? 1 : 0
    }
}
