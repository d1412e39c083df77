import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The name at the head of a person's menu: a label that cannot be chosen.
MenuItem {
    id: entry
    enabled: false
    implicitHeight: Theme.rem(2)
    leftPadding: 10
    rightPadding: 16
    background: Item {}
    contentItem: Text {
        text: entry.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: Theme.colors.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.8125)
        font.weight: Font.Medium
    }
}
