import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A caption over a part of the profile views.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 4
    textFormat: Text.PlainText
    elide: Text.ElideRight
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
    font.weight: Font.Medium
}
