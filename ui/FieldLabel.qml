import QtQuick
import Wemb.Ui

// The small label above a group of switches or fields.
Text {
    bottomPadding: 2
    textFormat: Text.PlainText
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
    font.weight: Font.Medium
}
