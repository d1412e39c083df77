import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's switch: an accent track when on, the theme's switch track when off, a white thumb; faded
// when it takes no input, as the kit's buttons and tick boxes are, so that it does not pass for an off
// one. Tab reaches it and rings it; Space or Enter turns it.
Switch {
    id: toggle
    implicitWidth: 40
    implicitHeight: 24
    padding: 0
    focusPolicy: Qt.TabFocus
    Keys.onPressed: (event) => {
        if (Input.plainEnter(event.key, event.modifiers)) {
            event.accepted = true
            toggle.toggle()
            toggle.toggled()
        }
    }
    indicator: Rectangle {
        x: toggle.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 24
        radius: 12
        opacity: toggle.enabled ? 1 : 0.4
        color: toggle.checked ? Theme.colors.accent : Theme.switchTrack
        FocusRing {
            shown: toggle.visualFocus
            corner: 12
        }
        Rectangle {
            x: toggle.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            radius: 9
            color: Theme.colors.knob
            Behavior on x { NumberAnimation { duration: Motion.duration(120); easing.type: Easing.OutQuint } }
        }
    }
    contentItem: Item {}
}
