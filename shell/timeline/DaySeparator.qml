import QtQuick
import Wemb.Ui

// The day above the first message of each local day: a pill in the surface colour.
Item {
    id: separator
    objectName: "day-separator"
    property string title
    implicitHeight: visible ? pill.height + 24 : 0
    height: implicitHeight

    Rectangle {
        id: pill
        y: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: label.implicitWidth + 20
        height: label.implicitHeight + 6
        radius: height / 2
        color: Theme.colors.surface

        Text {
            id: label
            anchors.centerIn: parent
            text: separator.title
            textFormat: Text.PlainText
            color: Theme.colors.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.75)
            font.weight: Font.Medium
        }
    }
}
