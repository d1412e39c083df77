import QtQuick
import Wemb.Ui

// One action chip of the person page: the icon above the label.
Rectangle {
    id: chip
    property string label
    property string icon
    signal clicked()
    width: 78
    height: 54
    radius: 14
    border.width: 1
    border.color: Theme.colors.line
    color: area.containsMouse ? Theme.colors.controlHover : Theme.colors.control
    Accessible.role: Accessible.Button
    Accessible.name: label

    Column {
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: chip.icon
            size: 16
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.label
            role: TextRole.Label
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
