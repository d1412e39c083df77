import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Video

// The viewer's seek slider: a track from 0 to 1 with the played part and a thumb. While pressed it
// follows the pointer (the playback no longer moves it); letting go seeks there.
Item {
    id: slider
    required property VideoState videos
    // Where the playback stands (0 to 1).
    property real fraction: 0
    property bool dragging: false
    property real dragged: 0
    readonly property real shown: dragging ? dragged : fraction
    implicitHeight: 20

    function at(x) {
        return Math.round(Math.max(0, Math.min(1, x / width)) * 1000) / 1000
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Theme.alpha(Theme.colors.onMedia, 0.3)
        Rectangle {
            width: parent.width * slider.shown
            height: parent.height
            radius: 2
            color: Theme.colors.onMedia
        }
    }
    Rectangle {
        objectName: "video-thumb"
        x: slider.width * slider.shown - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        radius: 6
        color: Theme.colors.onMedia
    }
    MouseArea {
        objectName: "video-slider"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => {
            slider.dragging = true
            slider.dragged = slider.at(mouse.x)
            slider.videos.scrub()
        }
        onPositionChanged: (mouse) => { if (pressed) slider.dragged = slider.at(mouse.x) }
        onReleased: (mouse) => {
            slider.dragged = slider.at(mouse.x)
            slider.videos.release(slider.dragged)
            slider.dragging = false
        }
        onCanceled: slider.dragging = false
    }
}
