import QtQuick
import Wemb.Ui

// A muted note under a section.
Text {
    leftPadding: 12
    rightPadding: 12
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
}
