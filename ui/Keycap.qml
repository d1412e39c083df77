import QtQuick
import Wemb.Ui

// A key cap, as in the shortcuts list.
Rectangle {
    id: cap
    property string key
    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 2
    radius: 4
    color: "transparent"
    border.width: 1
    border.color: Theme.colors.line

    Label {
        id: label
        role: TextRole.Small
        anchors.centerIn: parent
        text: cap.key
    }
}
