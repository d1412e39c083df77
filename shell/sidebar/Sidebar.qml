import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// The sidebar's place: its search field (Ctrl+K focuses it) above the room of the chat list.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    required property Shell shell
    width: 320
    color: Theme.colors.surface

    Field {
        id: search
        objectName: "search-input"
        input: sidebar.shell.searchInput
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
    }

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.border
    }
}
