import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// A person's volume in a menu: the label and the value above the kit's slider from 0 to 200 %. Presses
// inside stay here, so working the slider neither closes the menu nor chooses an entry.
Item {
    id: entry
    property VolumeItem volume
    implicitWidth: Theme.rem(15) + 20
    implicitHeight: column.implicitHeight + 8

    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    Column {
        id: column
        x: 10
        y: 4
        width: Theme.rem(15)
        spacing: 6

        Item {
            width: parent.width
            height: label.implicitHeight
            Label {
                id: label
                role: TextRole.Caption
                anchors.left: parent.left
                anchors.right: value.left
                anchors.rightMargin: 12
                text: entry.volume ? entry.volume.label : ""
                elide: Text.ElideRight
            }
            Label {
                id: value
                objectName: entry.objectName + "-value"
                role: TextRole.Caption
                anchors.right: parent.right
                text: entry.volume ? entry.volume.text : ""
            }
        }
        StepSlider {
            objectName: entry.objectName + "-slider"
            width: parent.width
            from: 0
            to: 200
            step: 1
            value: entry.volume ? entry.volume.percent : 100
            Accessible.name: label.text
            onMoved: (v) => entry.volume.set(v)
        }
    }
}
