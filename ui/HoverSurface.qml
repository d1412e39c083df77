import QtQuick
import Wemb.Ui

// The base of a clickable row or small button: filled while hovered and announced as a button named
// `label`. The row turns a press into `clicked` itself, as a MouseArea where it must hold the press
// from what lies under it. With `clickable` off it is plain, unfilled text to the reader.
Rectangle {
    id: surface
    property bool clickable: true
    property string label
    signal clicked()
    radius: 8
    color: clickable && hover.hovered ? Theme.colors.controlHover : "transparent"
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label

    HoverHandler {
        id: hover
        enabled: surface.clickable
        cursorShape: Qt.PointingHandCursor
    }
}
