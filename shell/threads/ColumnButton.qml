import QtQuick
import Wemb.Ui

// A column's round icon button (its close control): the label is its tooltip and accessible name.
Rectangle {
    id: button
    property string icon: "x"
    property string label
    property real iconSize: 16
    property bool round: true
    signal clicked()
    width: 32
    height: 32
    radius: round ? width / 2 : 6
    color: area.containsMouse ? Theme.colors.controlHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: Theme.colors.mutedText
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    // Above the pointer area, which keeps the hover to itself.
    Hint { text: label }
}
