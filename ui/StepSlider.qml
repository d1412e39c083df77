import QtQuick
import Wemb.Ui

// The kit's slider: a track from `from` to `to` in steps of `step`, the part up to the value in the
// accent colour and a round thumb. It shows `value`; dragging, a click or the arrow keys run `moved`
// with the new value on the step, and the owner stores it.
Item {
    id: slider
    property real from: 0
    property real to: 1
    property real step: 1
    property real value: 0
    signal moved(real value)
    readonly property real fraction: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0

    implicitWidth: 200
    implicitHeight: 24
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider

    function stepped(v) {
        const s = step > 0 ? Math.round((v - from) / step) * step + from : v
        return Math.max(from, Math.min(to, Math.round(s * 1000) / 1000))
    }
    function at(x) {
        return stepped(from + Math.max(0, Math.min(1, (x - 8) / Math.max(1, width - 16))) * (to - from))
    }
    function offer(v) {
        if (v !== value)
            moved(v)
    }

    Rectangle {
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        height: 4
        radius: 2
        color: Theme.colors.lineStrong
        Rectangle {
            width: parent.width * slider.fraction
            height: parent.height
            radius: 2
            color: Theme.colors.accent
        }
    }
    Rectangle {
        objectName: slider.objectName + "-thumb"
        x: 8 + (slider.width - 16) * slider.fraction - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: 8
        color: Theme.colors.knob
        border.width: 1
        border.color: Theme.colors.edge
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => { slider.forceActiveFocus(); slider.offer(slider.at(mouse.x)) }
        onPositionChanged: (mouse) => { if (pressed) slider.offer(slider.at(mouse.x)) }
    }
    Keys.onLeftPressed: slider.offer(slider.stepped(slider.value - slider.step))
    Keys.onRightPressed: slider.offer(slider.stepped(slider.value + slider.step))
}
