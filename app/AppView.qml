import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Layout

// The window's content: the sign-in or, once signed in, the shell. The desktop draws the window's title
// bar and its buttons.
Rectangle {
    id: root
    objectName: "app"
    required property var app
    color: Theme.colors.window

    Item {
        id: body
        objectName: "body"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        // The sign-in exists only while it shows, and comes from its file: a start into the chats
        // neither builds it nor loads its type.
        Loader {
            id: signIn
            anchors.fill: parent
            readonly property bool wanted: root.app.shell === null
            function show() {
                if (signIn.wanted)
                    signIn.setSource(Qt.resolvedUrl("EntryView.qml"), { entry: root.app.entry })
                else
                    signIn.source = ""
            }
            onWantedChanged: signIn.show()
            Component.onCompleted: signIn.show()
        }
        // The main window shell, or the signed-in placeholder where the shell is not made. One binding
        // chooses, so that no view is ever made for the other kind of shell on the way.
        Loader {
            anchors.fill: parent
            sourceComponent: root.app.shell === null ? null
                             : root.app.shell.composer !== undefined ? shellView : placeholderView
        }
        Component {
            id: shellView
            ShellView { shell: root.app.shell }
        }
        Component {
            id: placeholderView
            PlaceholderView { shell: root.app.shell }
        }
    }
}
