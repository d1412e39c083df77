import QtQuick
import Wemb.Ui

// One tab of the folder strip.
Pressable {
    id: tab
    property var info
    objectName: info.id
    implicitWidth: caption.implicitWidth + 20
    height: Theme.rem(2)
    radius: 10
    label: info.label
    menus: true
    Accessible.role: Accessible.PageTab
    color: tab.info.selected ? Theme.colors.tintStrong : (hovered ? Theme.colors.tint : "transparent")
    Label {
        id: caption
        role: TextRole.Heading
        anchors.centerIn: parent
        text: tab.info.label
        color: tab.info.selected ? Theme.colors.text : Theme.colors.textSecondary
    }
}
