import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A note of the profile views: small, muted, wrapped.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
}
