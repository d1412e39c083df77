import QtQuick
import Wemb.Ui

// One safety row of the person page, in the danger colour.
Rectangle {
    id: row
    property string text
    signal clicked()
    implicitHeight: label.implicitHeight + 20
    color: area.containsMouse ? Theme.colors.controlHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: text

    Label {
        id: label
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        elide: Text.ElideRight
        color: Theme.colors.danger
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
