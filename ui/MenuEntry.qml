import QtQuick
import QtQuick.Controls
import Wemb.Ui

// An entry of the kit's menus: an icon column (left empty for an entry without an icon, so that every
// label starts at the same place), the label in the text or the danger colour, a check mark when it is
// checked and an arrow when it opens a submenu (whose `iconName`, if it has one, is the entry's icon).
MenuItem {
    id: entry
    property string iconName
    property bool danger: false
    readonly property string shownIcon: checked ? "check"
                                      : iconName !== "" ? iconName
                                      : subMenu && subMenu.iconName ? subMenu.iconName : ""
    readonly property color tone: danger ? Theme.colors.danger : Theme.colors.text
    implicitWidth: leftPadding + contentItem.implicitWidth + rightPadding
    implicitHeight: Theme.rem(2.125)
    leftPadding: 10
    rightPadding: subMenu ? 32 : 16
    spacing: 10
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    indicator: Item {}
    arrow: Icon {
        x: entry.width - width - 10
        y: (entry.height - height) / 2
        visible: entry.subMenu !== null
        name: "chevron-right"
        size: 14
        color: Theme.colors.textSecondary
    }
    contentItem: Row {
        spacing: entry.spacing
        opacity: entry.enabled ? 1 : 0.4
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.fill: parent
                visible: entry.shownIcon !== ""
                name: entry.shownIcon
                size: 16
                color: entry.tone
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            color: entry.tone
            font: entry.font
        }
    }
    background: Rectangle {
        radius: 6
        color: entry.highlighted ? Theme.colors.controlHover : "transparent"
    }
}
