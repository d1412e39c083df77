import QtQuick
import Wemb.Ui

// A small round icon button of the chat column: its id, label (accessible name and tooltip) and icon.
Rectangle {
    id: button
    property string label
    property string icon
    property real iconSize: 18
    property color iconColor: Theme.colors.textMuted
    // Without a click the button shows no pointer and takes no press.
    property bool active: true
    property real size: 32
    property real corner: size / 2
    signal clicked()

    width: size
    height: size
    radius: corner
    color: active && mouse.containsMouse ? Theme.colors.controlHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.iconColor
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.active
        hoverEnabled: true
        cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        acceptedButtons: Qt.LeftButton
        onClicked: button.clicked()
    }
    Hint { text: button.label }
}
