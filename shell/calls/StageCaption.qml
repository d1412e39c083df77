import QtQuick
import Wemb.Ui

// The name on a stage video: one line on a dark chip.
Rectangle {
    id: caption
    property string text
    implicitWidth: words.implicitWidth + 16
    height: words.implicitHeight + 4
    radius: 6
    color: Theme.colors.mediaShade
    clip: true
    EmojiText {
        id: words
        x: 8
        width: caption.width - 16
        anchors.verticalCenter: parent.verticalCenter
        elide: true
        source: caption.text
        color: Theme.colors.onMedia
        font: Theme.textFont(TextRole.OnMedia)
    }
}
