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
            Text {
                id: label
                anchors.left: parent.left
                anchors.right: value.left
                anchors.rightMargin: 12
                text: entry.volume ? entry.volume.label : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.colors.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
            }
            Text {
                id: value
                objectName: entry.objectName + "-value"
                anchors.right: parent.right
                text: entry.volume ? entry.volume.text : ""
                textFormat: Text.PlainText
                color: Theme.colors.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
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
