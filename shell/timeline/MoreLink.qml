import QtQuick
import Wemb.Ui

// "Показать ещё" under a cut text: a link-coloured line that opens the whole text.
Text {
    id: link
    signal open()
    textFormat: Text.PlainText
    color: Theme.colors.link
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
    font.weight: Font.Medium
    Accessible.role: Accessible.Link
    Accessible.name: text
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: link.open() }
}
