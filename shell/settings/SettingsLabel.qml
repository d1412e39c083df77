import QtQuick
import Wemb.Ui

// A section label of the Account tab.
Text {
    textFormat: Text.PlainText
    color: Theme.colors.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
    font.weight: Font.Medium
}
