import QtQuick
import Wemb.Ui
import Wemb.Shell

// The timeline's place: the open chat's rows, newest at the bottom. Each row carries its key
// ("row-<message id>", or the queue key of a message on its way) and its delivery state.
ListView {
    id: list
    objectName: "timeline"
    required property Shell shell
    model: shell.store.timeline
    clip: true
    spacing: 4
    topMargin: 12
    bottomMargin: 12
    boundsBehavior: Flickable.StopAtBounds

    delegate: Item {
        id: row
        required property string key
        required property string text
        required property int delivery
        required property var senderId
        objectName: key
        width: ListView.view.width
        height: bubble.height

        Rectangle {
            id: bubble
            readonly property bool mine: row.senderId === list.shell.ownId
            x: mine ? row.width - width - 16 : 16
            width: Math.min(label.implicitWidth + 24, row.width * 0.7)
            height: label.implicitHeight + 16
            radius: 12
            color: mine ? Theme.colors.outgoingBubble : Theme.colors.incomingBubble
            opacity: row.delivery === 0 ? 1 : 0.7

            Text {
                id: label
                x: 12
                y: 8
                width: parent.width - 24
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.9375)
            }
        }
    }

    Connections {
        target: list.shell.store
        function onTo_end() { list.positionViewAtEnd() }
        function onReveal_row(row) { list.positionViewAtIndex(row, ListView.Contain) }
        function onRow_to_top(row) { list.positionViewAtIndex(row, ListView.Beginning) }
    }
    onCountChanged: if (list.shell.store.following) Qt.callLater(list.positionViewAtEnd)
    onContentYChanged: {
        const first = indexAt(width / 2, contentY + topMargin)
        list.shell.store.scrolled(first < 0 ? 0 : first, !atYEnd)
    }
}
