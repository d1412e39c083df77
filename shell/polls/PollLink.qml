import QtQuick
import Wemb.Ui

// A text button of the poll views with an optional icon before its text, in the accent colour.
Rectangle {
    id: button
    property string icon
    property string text
    // The TextRole of its text, in the accent colour.
    property int textRole: TextRole.Name
    signal clicked()
    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 8
    radius: 8
    color: area.containsMouse ? Theme.colors.controlHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 16
            color: Theme.colors.accent
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            role: button.textRole
            color: Theme.colors.accent
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
