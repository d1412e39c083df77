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

        Label {
            id: label
            role: TextRole.Tag
            anchors.centerIn: parent
            text: separator.title
            color: Theme.colors.mutedText
        }
    }
}
