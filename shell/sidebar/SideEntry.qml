import QtQuick
import Wemb.Ui

// A fixed entry above the chat list (friends, notes): its icon and label, the selected look.
Pressable {
    id: entry
    property string icon
    property bool selected: false
    implicitHeight: Theme.rem(2.5)
    radius: 10
    color: entry.selected ? Theme.colors.tintStrong : (hovered ? Theme.colors.tint : "transparent")
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: entry.icon
            size: 18
            color: entry.selected ? Theme.colors.text : Theme.colors.textMuted
        }
        Label {
            role: TextRole.Name
            anchors.verticalCenter: parent.verticalCenter
            text: entry.label
            color: entry.selected ? Theme.colors.text : Theme.colors.textSecondary
        }
    }
}
