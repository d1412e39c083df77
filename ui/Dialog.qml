import QtQuick
import Wemb.Ui
import QtQuick.Controls

// A modal dialog of the window's stack. Escape reaches it through the stack (the window root closes
// the top dialog), so the popup's own closing rules are off.
Popup {
    id: dialog
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: 20
    // A tooltip shows on the topmost dialog only.
    Component.onCompleted: Popups.track(dialog)
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.duration(160); easing.type: Easing.OutQuint }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.duration(120); easing.type: Easing.OutQuint }
    }
    // The kit's own background, as its other controls take: on the darker window colour the light
    // theme's fields, chips and secondary buttons had no edge to be seen by.
    background: Rectangle {
        radius: 16
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.edge

        Shadow { color: Theme.colors.shadow; radius: 16; blur: 24; offset: Qt.point(0, 8) }
    }
}
