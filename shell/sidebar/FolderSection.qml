import QtQuick
import Wemb.Ui

// The heading line of a dialog section.
Text {
    textFormat: Text.PlainText
    color: Theme.colors.textSecondary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
    font.weight: Font.Medium
}
