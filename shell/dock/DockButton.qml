import QtQuick
import QtQuick.Controls
import Wemb.Ui

// A round 32-pixel button of the voice bar; an unavailable one is faded, keeps its reason as tooltip
// and does nothing.
Item {
    id: button
    property string buttonId
    property string label
    property string tip
    property string icon
    property bool usable: true
    signal pressed()
    objectName: buttonId
    width: 32
    height: 32
    opacity: usable ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: label
    Hint { text: tip }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: button.usable && hover.hovered ? Theme.colors.tintStrong : "transparent"
    }
    HoverHandler { id: hover; cursorShape: button.usable ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { enabled: button.usable; onTapped: button.pressed() }
    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: 16
        color: button.usable ? Theme.colors.text : Theme.colors.faint
    }
}
