import QtQuick
import Wemb.Ui
import Wemb.Shell

// The right-hand column the shell chose (search, shared media, person, members, thread or threads),
// each in the place of its view; no width without one.
Rectangle {
    id: side
    required property Shell shell
    readonly property var ids: ["", "search-column", "shared-column", "person-column", "members-column",
                                "thread-column", "threads-column"]
    objectName: ids[shell.column]
    visible: shell.column !== Shell.NoColumn
    width: visible ? 320 : 0
    color: Theme.colors.panel

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.border
    }
}
