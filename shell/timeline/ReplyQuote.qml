import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The reply preview at the top of a bubble: a bar in the link colour, the replied sender (and chat) and
// text. A click jumps to the replied message. Over bare content it sits in a small bubble of its own.
Item {
    id: quote
    required property TimelineView view
    required property int index
    required property var plan
    property real most: 300
    property bool framed: false
    property color fill
    objectName: "quote-" + plan.id
    readonly property real pad: framed ? 8 : 0
    implicitWidth: Math.min(most, Math.max(title.implicitWidth, said.implicitWidth) + 10) + 2 * pad
    implicitHeight: lines.height + (framed ? 8 : 0)
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: plan.replyLabel

    Rectangle {
        anchors.fill: parent
        visible: quote.framed
        radius: 10
        color: quote.fill
    }
    Rectangle {
        x: quote.pad
        y: quote.framed ? 4 : 0
        width: 2
        height: lines.height
        radius: 1
        color: Theme.colors.link
    }
    Column {
        id: lines
        x: quote.pad + 10
        y: quote.framed ? 4 : 0
        width: quote.width - 10 - 2 * quote.pad
        Row {
            spacing: 4
            width: parent.width
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: quote.plan.replyQuote
                name: "quote"
                size: 12
                color: Theme.colors.link
            }
            Label {
                id: title
                role: TextRole.Tag
                width: Math.min(implicitWidth, lines.width - (quote.plan.replyQuote ? 16 : 0))
                text: quote.plan.replyTitle
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.colors.link
            }
        }
        EmojiText {
            id: said
            width: Math.min(implicitWidth, lines.width)
            height: implicitHeight
            wrap: false
            clip: true
            source: quote.plan.replyText
            color: Theme.colors.faint
            font: Theme.textFont(TextRole.Small)
        }
    }
    TapHandler {
        onTapped: quote.view.jump_to_reply(quote.index)
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
