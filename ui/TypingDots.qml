import QtQuick
import Wemb.Ui

// Three dots that light up one after another while someone types; still and opaque without motion. The
// cycle runs only while the dots are shown in a window on screen: rows, the header and the buttons keep
// hidden ones, and the window may sit in the tray.
Row {
    id: dots
    property color dotColor: Theme.colors.textMuted
    property string prefix: "typing"
    property real progress: 0
    spacing: 2

    NumberAnimation on progress {
        from: 0
        to: 1
        duration: 1200
        loops: Animation.Infinite
        running: Motion.on && dots.visible && dots.Window.visibility !== Window.Hidden
                 && dots.Window.visibility !== Window.Minimized
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            objectName: dots.prefix + "-" + index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: 4
            height: 4
            radius: 2
            color: dots.dotColor
            opacity: Motion.on ? Motion.dotOpacity(dots.progress, index) : 1
        }
    }
}
