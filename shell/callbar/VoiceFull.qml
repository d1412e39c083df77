import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls
import Wemb.Shell.Callbar

// The watched stream of a voice room over the whole window; a double click or the button leaves it.
Rectangle {
    id: full
    objectName: "voice-full"
    required property Shell shell
    color: Theme.colors.media

    VideoPicture {
        anchors.fill: parent
        image: CallBarOf.of(full.shell).layer.fullPicture
        fill: Picture.Contain
        StreamView.stream: CallBarOf.of(full.shell).layer.fullStream
    }
    MouseArea {
        anchors.fill: parent
        onDoubleClicked: CallBarOf.of(full.shell).leave_full_window()
    }

    Rectangle {
        objectName: "voice-full-leave"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        height: 36
        width: leave.implicitWidth + 24
        radius: 18
        color: hover.hovered ? Theme.colors.mediaShadeHover : Theme.colors.mediaShade
        Accessible.role: Accessible.Button
        Accessible.name: CallBarOf.of(full.shell).layer.leaveLabel

        Row {
            id: leave
            anchors.centerIn: parent
            spacing: 6
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "minimize-2"; size: 16; color: Theme.colors.onMedia }
            Label {
                role: TextRole.Body
                anchors.verticalCenter: parent.verticalCenter
                text: CallBarOf.of(full.shell).layer.leaveText
                color: Theme.colors.onMedia
            }
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: CallBarOf.of(full.shell).leave_full_window() }
    }
}
