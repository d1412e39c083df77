import QtQuick
import Wemb.Ui

// One emoji on its own at a side of `size`: the pack's picture, or the text in the emoji font when the
// pack has none (then at the surrounding text size).
Item {
    id: emoji
    property string text
    property real size: 20
    readonly property bool pictured: Emoji.has(text)
    implicitWidth: pictured ? size : fallback.implicitWidth
    implicitHeight: pictured ? size : fallback.implicitHeight

    Picture {
        anchors.fill: parent
        visible: emoji.pictured
        image: Emoji.image(emoji.text)
        fill: Picture.Contain
    }
    Text {
        id: fallback
        visible: !emoji.pictured
        text: emoji.text
        textFormat: Text.PlainText
        font.family: "Noto Color Emoji"
    }
}
