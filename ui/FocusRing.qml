import QtQuick
import Wemb.Ui

// The ring of the control the keyboard is on, 2 px in the palette's focus colour: `gap` pixels out from
// the control's edge, so that a filled control keeps its shape inside it, or on its edge, inside, with a
// gap of 0 (a row filling a list that clips).
Rectangle {
    property bool shown: false
    // The control's corner radius.
    property real corner: 8
    property real gap: 2
    readonly property real out: gap > 0 ? gap + border.width : 0
    visible: shown
    anchors.fill: parent
    anchors.margins: -out
    radius: corner + out
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.focusRing
    z: 1
}
