import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls
import Wemb.Shell.Callbar

// A picture-in-picture window in a corner of the centre: one live video with a chip naming it. A click
// takes the user back; a drag moves it to another corner.
Item {
    id: pip
    required property Shell shell
    required property string label
    required property string name
    required property string icon
    required property var picture
    // The picture's stream, told the size the window shows it at.
    required property var stream
    signal clicked()
    readonly property var look: CallBarOf.of(shell).layer
    width: 320
    height: 180
    Accessible.role: Accessible.Button
    Accessible.name: label

    x: homeX()
    y: homeY()
    function homeX() { return look.pipLeft ? look.pipSide : parent.width - width - look.pipSide }
    function homeY() { return look.pipTop ? look.pipEdge : parent.height - height - look.pipEdge }

    Drag.active: drag.active
    Drag.keys: ["PipCarried"]
    Drag.hotSpot.x: width / 2
    Drag.hotSpot.y: height / 2

    Shadow { color: Theme.colors.shadow; radius: 12; blur: 24; offset: Qt.point(0, 8) }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        clip: true
        color: Theme.colors.media

    VideoPicture {
        anchors.fill: parent
        image: pip.picture
        fill: Picture.Contain
        radius: 12
        StreamView.stream: pip.stream
    }

    Rectangle {
        x: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: Math.min(300, chip.implicitWidth + 16)
        height: chip.implicitHeight + 4
        radius: 6
        color: Theme.colors.mediaShade
        clip: true
        Row {
            id: chip
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Icon { anchors.verticalCenter: parent.verticalCenter; name: pip.icon; size: 12; color: Theme.colors.onMedia }
            EmojiText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 300 - 16 - 16)
                height: implicitHeight
                source: pip.name
                color: Theme.colors.onMedia
                font: Theme.textFont(TextRole.OnMedia)
            }
        }
    }

    }
    // The border over the picture.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Theme.colors.mediaEdge
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pip.clicked()
    }
    // The window follows the pointer while dragged, then goes to its corner: the one it was dropped on,
    // or its own again.
    DragHandler {
        id: drag
        onActiveChanged: {
            if (!active) {
                pip.Drag.drop()
                pip.x = Qt.binding(function() { return pip.homeX() })
                pip.y = Qt.binding(function() { return pip.homeY() })
            }
            CallBarOf.of(pip.shell).pip_drag(active)
        }
    }
}
