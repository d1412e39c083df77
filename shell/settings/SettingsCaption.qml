import QtQuick
import Wemb.Ui

// A small muted caption of the settings pages.
Text {
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
}
