import QtQuick
import Wemb.Ui

// A side column's status or empty-state line: centred, small and muted, with 16 px around it.
Text {
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    padding: 16
    color: Theme.colors.mutedText
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
}
