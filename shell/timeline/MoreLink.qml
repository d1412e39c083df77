import QtQuick
import Wemb.Ui

// "Показать ещё" under a cut text: a link-coloured line that opens the whole text.
Label {
    id: link
    role: TextRole.Heading
    signal open()
    color: Theme.colors.link
    Accessible.role: Accessible.Link
    Accessible.name: text
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: link.open() }
}
