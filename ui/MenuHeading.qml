import QtQuick
import QtQuick.Controls
import Wemb.Ui

// A caption over a group of a menu's entries: muted, small, not a choice.
MenuItem {
    id: heading
    enabled: false
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: Theme.rem(1.75)
    leftPadding: 10
    rightPadding: 16
    indicator: Item {}
    background: Item {}
    contentItem: Text {
        id: label
        text: heading.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        color: Theme.colors.textMuted
        font: Theme.textFont(TextRole.Tag)
    }
}
