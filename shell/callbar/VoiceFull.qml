import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Callbar

// The watched stream of a voice room over the whole window; a double click or the button leaves it.
Rectangle {
    id: full
    objectName: "voice-full"
    required property Shell shell
    color: "black"

    Picture {
        anchors.fill: parent
        image: CallBarOf.of(full.shell).layer.fullPicture
        fill: Picture.Contain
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
        color: Qt.rgba(0, 0, 0, hover.hovered ? 0.8 : 0.6)
        Accessible.role: Accessible.Button
        Accessible.name: CallBarOf.of(full.shell).layer.leaveLabel

        Row {
            id: leave
            anchors.centerIn: parent
            spacing: 6
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "minimize-2"; size: 16; color: "white" }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: CallBarOf.of(full.shell).layer.leaveText
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
            }
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: CallBarOf.of(full.shell).leave_full_window() }
    }
}
