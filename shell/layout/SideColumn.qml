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
    width: !visible ? 0
         : shell.column === Shell.Search || shell.column === Shell.Shared || shell.column === Shell.Members ? 240
         : shell.column === Shell.Thread || shell.column === Shell.Threads ? 380
         : shell.column === Shell.Person ? 300 : 320
    color: Theme.colors.panel

    // Each column comes from its file when it is first shown: a chat opens without building the types
    // of columns it does not show.
    Loader {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 1
        readonly property int kind: side.shell.column
        function show() {
            const files = {
                [Shell.Search]: "../Threads/SearchColumn.qml",
                [Shell.Shared]: "../Threads/SharedColumn.qml",
                [Shell.Thread]: "../Threads/ThreadColumn.qml",
                [Shell.Threads]: "../Threads/ThreadsColumn.qml",
                [Shell.Members]: "../Profiles/MembersColumn.qml",
                [Shell.Person]: "../Profiles/PersonPage.qml"
            }
            const file = files[content.kind]
            if (file === undefined)
                content.source = ""
            else
                content.setSource(Qt.resolvedUrl(file), { shell: side.shell })
        }
        onKindChanged: content.show()
        Component.onCompleted: content.show()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.border
    }
}
