import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The right-hand column the shell chose (search, shared media, person, members, thread or threads),
// each in the place of its view; no width without one. In a narrow window it takes the chat's whole
// room (`room`, the width of the chat column's middle) rather than squeeze the chat.
Rectangle {
    id: side
    required property Shell shell
    required property real room
    // Made ahead of a chat: the members column, which a group opens with in a wide window, is made too.
    property bool ahead: false
    readonly property var ids: ["", "search-column", "shared-column", "person-column", "members-column",
                                "thread-column", "threads-column"]
    // Whether the chat gives way to the column.
    readonly property bool whole: visible && width >= room
    objectName: ids[shell.column]
    visible: shell.column !== Shell.NoColumn
    width: { shell.column; return visible ? shell.column_width(room) : 0 }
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
                [Shell.Person]: "../Profiles/PersonPage.qml"
            }
            const file = files[content.kind]
            if (file === undefined)
                content.source = ""
            else if (content.kind === Shell.Thread)
                content.setSource(Qt.resolvedUrl(file), { shell: side.shell, composer: threadComposer })
            else
                content.setSource(Qt.resolvedUrl(file), { shell: side.shell })
        }
        onKindChanged: content.show()
        Component.onCompleted: content.show()
    }
    // The thread column's composer card, whose buttons are the chat composer's.
    Component {
        id: threadComposer
        ThreadComposer { shell: side.shell }
    }
    // The members column has a loader of its own, which a column made ahead keeps active.
    Loader {
        id: members
        anchors.fill: parent
        anchors.leftMargin: 1
        readonly property bool shown: side.shell.column === Shell.Members
        active: members.shown || side.ahead
        visible: members.shown
        Component.onCompleted: members.setSource(Qt.resolvedUrl("../Profiles/MembersColumn.qml"),
                                                 { shell: side.shell })
    }

    Rectangle {
        visible: !side.whole
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.border
    }
}
