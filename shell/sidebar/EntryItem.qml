import QtQuick
import QtQuick.Controls
import Wemb.Ui

// One entry of the sidebar's menus: its icon and label (in the danger colour for a destructive entry),
// a check mark when it is checked.
MenuItem {
    id: item
    property var entry
    objectName: entry.id
    text: entry.label
    enabled: entry.enabled
    checkable: entry.checkable
    checked: entry.checked
    indicator: Item {}
    contentItem: Row {
        spacing: 8
        opacity: item.enabled ? 1 : 0.4
        readonly property color tone: item.entry.kind === "danger" ? Theme.colors.danger : Theme.colors.text
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.fill: parent
                visible: item.entry.icon !== "" || item.checked
                name: item.checked ? "check" : item.entry.icon
                size: 16
                color: parent.parent.tone
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            color: parent.tone
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
    }
}
