import QtQuick
import Wemb.Ui

// The turning loading mark of the video cards, notes and the viewer; it stands still when the desktop's
// animations are off.
Icon {
    id: spinner
    name: "loader-circle"
    RotationAnimation on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: Motion.on && spinner.visible
    }
}
