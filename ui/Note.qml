import QtQuick
import Wemb.Ui

// The muted explanatory note under a form field.
Text {
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
}
