import QtQuick
import Wemb.Ui
import Wemb.Shell

// The chat header's place: the conversation's title, which opens the person column.
Rectangle {
    id: header
    objectName: "chat-header"
    required property Shell shell
    height: 56
    color: Theme.colors.panel

    Text {
        id: title
        objectName: "chat-title"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width - 32)
        elide: Text.ElideRight
        text: header.shell.title
        textFormat: Text.PlainText
        color: Theme.colors.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(1)
        font.weight: Font.Medium
        Accessible.role: Accessible.Button
        Accessible.name: text

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: header.shell.peer_title()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.colors.border
    }
}
