import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The title of a group administration dialog.
Text {
    Layout.fillWidth: true
    Layout.bottomMargin: 6
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.colors.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(1.0625)
    font.weight: Font.Medium
}
