import QtQuick
import Wemb.Ui

// A small filled button of the cards: its text, a filled or plain look, and a waiting look while its
// answer is on its way.
Rectangle {
    id: button
    property string text
    property bool primary: false
    property bool busy: false
    signal clicked()
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 32
    radius: 10
    opacity: enabled ? 1 : 0.6
    color: primary ? Theme.colors.accent : Theme.colors.surface
    Accessible.role: Accessible.Button
    Accessible.name: text

    Label {
        id: label
        role: TextRole.Name
        anchors.centerIn: parent
        visible: !button.busy
        text: button.text
        color: button.primary ? Theme.colors.onAccent : Theme.colors.link
    }
    Icon {
        anchors.centerIn: parent
        visible: button.busy
        name: "loader-circle"
        size: 16
        color: button.primary ? Theme.colors.onAccent : Theme.colors.link
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
