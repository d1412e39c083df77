import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stories
import Wemb.Shell.Calls
import Wemb.Shell.Rail
import Wemb.Shell.Video
import Wemb.Shell.Sidebar
import Wemb.Shell.Callbar
import Wemb.Shell.Dock
import Wemb.Shell.Layout

// The main window's view: the rail and the panel (sidebar and centre), with the photo, video and story
// viewers over them.
Item {
    id: view
    objectName: "shell"
    required property Shell shell
    KeyContext.name: "Shell"

    onWidthChanged: shell.set_viewport(width, height)
    onHeightChanged: shell.set_viewport(width, height)
    Component.onCompleted: shell.set_viewport(width, height)

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rail {
        id: rail
        shell: view.shell
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    // The panel: its top-left corner is rounded where it meets the rail.
    Rectangle {
        id: panel
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        radius: 12
        color: Theme.colors.surface
        clip: true

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            width: parent.width - 12
            height: 12
            color: parent.color
        }
        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height - 12
            color: parent.color
        }

        Sidebar {
            id: sidebar
            shell: view.shell
            dock: dock
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
        Dock { id: dock; parent: sidebar; state_: Docks.of(view.shell) }

        Centre {
            shell: view.shell
            anchors.left: sidebar.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
    }

    // The viewers and the call's full-window views are made when first shown.
    ShownLoader {
        anchors.fill: parent
        visible: view.shell.viewerPhoto !== ""
        wanted: view.shell.viewerPhoto !== ""
        file: Qt.resolvedUrl("../Viewer/Viewer.qml")
        initial: ({ shell: view.shell })
    }

    ShownLoader {
        anchors.fill: parent
        wanted: VideoViews.of(view.shell).viewer(view.shell.revision).shown
        file: Qt.resolvedUrl("../Video/VideoViewer.qml")
        initial: ({ shell: view.shell })
    }

    ShownLoader {
        anchors.fill: parent
        wanted: StoryViews.of(view.shell).watched
        file: Qt.resolvedUrl("../Stories/StoryViewer.qml")
        initial: ({ shell: view.shell })
    }

    ShownLoader {
        anchors.fill: parent
        visible: CallBarOf.of(view.shell).layer.full
        wanted: CallBarOf.of(view.shell).layer.full
        file: Qt.resolvedUrl("../Callbar/VoiceFull.qml")
        initial: ({ shell: view.shell })
    }

    ShownLoader {
        anchors.fill: parent
        wanted: CallDoor.of(view.shell).screen.shown
        file: Qt.resolvedUrl("../Calls/CallScreen.qml")
        initial: ({ shell: view.shell })
    }
}
