import QtQuick
import Wemb.Ui

// The name at the head of a person's menu: a label that cannot be chosen.
Item {
    id: entry
    property string text
    implicitWidth: label.implicitWidth + 26
    implicitHeight: Theme.rem(2)

    Text {
        id: label
        x: 10
        width: parent.width - 26
        anchors.verticalCenter: parent.verticalCenter
        text: entry.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.colors.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.8125)
        font.weight: Font.Medium
    }
}
