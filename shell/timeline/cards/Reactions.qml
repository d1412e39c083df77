import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The reaction chips under a message, wrapping; the user's own in the highlight colours. A click
// toggles the user's reaction; the last chip only counts the reactions beyond those shown.
Flow {
    id: chips
    required property CardsView cards
    required property int index
    required property var list
    property real most: 400
    // The chips on one line, as wide as they need up to the bubble's width.
    readonly property real wanted: {
        let sum = 0
        for (let i = 0; i < repeater.count; ++i)
            sum += (i > 0 ? spacing : 0) + (repeater.itemAt(i) ? repeater.itemAt(i).implicitWidth : 0)
        return sum
    }
    // What a chip shows for the moment between a shorter list and the removal of its chip.
    readonly property var gone: ({ name: "", emoji: "", count: "", mine: false, label: "", more: false })
    width: Math.min(most, wanted)
    spacing: 4
    topPadding: 4

    // A counted model: the list is new at every change of the store or the hover, and a list model
    // would make the chips again each time, dropping a press under way.
    // capped: kReactions, the reactions a message keeps, and the chip that counts the rest
    Repeater {
        id: repeater
        model: chips.list.length
        Rectangle {
            required property int index
            readonly property var chip: chips.list[index] ?? chips.gone
            objectName: chip.name
            implicitWidth: content.implicitWidth + 16
            width: implicitWidth
            height: Theme.rem(1.5)
            radius: height / 2
            border.width: 1
            border.color: chip.mine ? Theme.alpha(Theme.colors.link, 0.6) : Theme.colors.border
            color: chip.mine ? Theme.colors.highlight : Theme.colors.faintTint
            Accessible.role: Accessible.Button
            Accessible.name: chip.label
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 4
                EmojiPicture {
                    visible: !chip.more
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.emoji
                    size: 16
                }
                Tabular {
                    role: TextRole.Tag
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.count
                    color: chip.mine ? Theme.colors.link : Theme.colors.mutedText
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !chip.more
                cursorShape: Qt.PointingHandCursor
                onClicked: chips.cards.react(chips.index, chip.emoji)
            }
        }
    }
}
