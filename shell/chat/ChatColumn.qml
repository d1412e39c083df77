import QtQuick
import Wemb.Ui
import Wemb.Shell

// The chat column of one conversation: its header, the timeline and the composer, with the right-hand
// column the shell chose beside them.
Item {
    id: column
    objectName: "chat-column"
    required property Shell shell
    required property var conversation

    SideColumn {
        id: side
        shell: column.shell
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    Item {
        id: main
        anchors.left: parent.left
        anchors.right: side.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        ChatHeader {
            id: header
            shell: column.shell
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        Timeline {
            shell: column.shell
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: selectionBar.visible ? selectionBar.top : composer.top
        }

        Composer {
            id: composer
            shell: column.shell
            visible: !selectionBar.visible
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        // While messages are being selected, the selection bar stands in the composer's place.
        SelectionBar {
            id: selectionBar
            shell: column.shell
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}
