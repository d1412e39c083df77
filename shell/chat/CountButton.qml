import QtQuick
import Wemb.Ui

// A floating round button over the message list, with a count badge at its upper right while its count
// is above 0.
Rectangle {
    id: button
    property string label
    property string icon
    property double count: 0
    signal clicked()

    width: 40
    height: 40
    radius: 20
    color: mouse.containsMouse ? Qt.tint(Theme.colors.surface, Theme.colors.controlHover) : Theme.colors.surface
    border.width: 1
    border.color: Theme.colors.edge
    Accessible.role: Accessible.Button
    Accessible.name: label

    Shadow { color: Theme.colors.shadow; radius: 20; blur: 2; offset: Qt.point(0, 1) }
    Shadow { color: Theme.colors.shadow; radius: 20; blur: 16; offset: Qt.point(0, 6) }

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: 20
        color: Theme.colors.textSecondary
    }
    Rectangle {
        objectName: button.objectName + "-badge"
        visible: button.count > 0
        anchors.right: parent.right
        anchors.rightMargin: -2
        anchors.top: parent.top
        anchors.topMargin: -6
        height: 20
        width: Math.max(20, digits.width + 8)
        radius: 10
        color: Theme.colors.accent

        Tabular {
            id: digits
            role: TextRole.Tag
            anchors.centerIn: parent
            text: button.count > 0 ? String(button.count) : ""
            color: Theme.colors.onAccent
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Hint { text: button.label }
}
