import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads
import Wemb.Shell.Profiles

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

    Loader {
        anchors.fill: parent
        anchors.leftMargin: 1
        sourceComponent: {
            switch (side.shell.column) {
            case Shell.Search: return search
            case Shell.Shared: return shared
            case Shell.Thread: return thread
            case Shell.Threads: return threads
            case Shell.Members: return members
            case Shell.Person: return person
            default: return null
            }
        }
    }
    Component {
        id: search
        SearchColumn { shell: side.shell }
    }
    Component {
        id: shared
        SharedColumn { shell: side.shell }
    }
    Component {
        id: thread
        ThreadColumn { shell: side.shell }
    }
    Component {
        id: threads
        ThreadsColumn { shell: side.shell }
    }
    Component {
        id: person
        PersonPage { shell: side.shell }
    }
    Component {
        id: members
        MembersColumn { shell: side.shell }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.border
    }
}
