import QtQuick
import Wemb.Ui

// A segmented control: one segment per option ({value, label}); a click, or Enter or Space on the segment
// the keyboard is on, runs `picked` with its value.
Rectangle {
    id: track
    property string prefix: "segmented"
    property var options: []
    property var current
    signal picked(var value)

    implicitWidth: segments.implicitWidth + 6
    implicitHeight: segments.implicitHeight + 6
    radius: 10
    color: Theme.colors.track

    Row {
        id: segments
        x: 3
        y: 3
        spacing: 2

        // fixed: a segmented control's options
        Repeater {
            model: track.options
            Pressable {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === track.current
                objectName: track.prefix + "-" + index
                implicitWidth: caption.implicitWidth + 20
                implicitHeight: Theme.rem(2)
                radius: 7
                color: selected ? Theme.colors.popover : "transparent"
                border.width: selected ? 1 : 0
                border.color: Theme.colors.edge
                label: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: track.picked(segment.modelData.value)

                Shadow {
                    visible: segment.selected
                    color: Theme.colors.shadow
                    radius: segment.radius
                    blur: 3
                    offset: Qt.point(0, 1)
                }
                Label {
                    id: caption
                    role: TextRole.Heading
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    color: segment.selected || segment.hovered ? Theme.colors.text : Theme.colors.textSecondary
                }
            }
        }
    }
}
