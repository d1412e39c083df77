import QtQuick
import QtQuick.Controls
import Wemb.Ui

// A destructive menu entry (delete, leave, block): its label and icon in the danger colour.
MenuItem {
    id: item
    property string iconName
    contentItem: Row {
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: item.iconName
            size: 16
            color: Theme.colors.danger
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            color: Theme.colors.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
    }
}
