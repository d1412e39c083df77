import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A voice message: the round play/pause button, the waveform whose bars fill as playback passes them,
// and the time.
Row {
    id: card
    required property CardsView cards
    required property int index
    required property var plan
    spacing: 12

    Rectangle {
        objectName: "voice-" + card.plan.key
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        color: card.plan.failed ? Theme.colors.danger : Theme.colors.accent
        Accessible.role: Accessible.Button
        Accessible.name: card.plan.label
        Icon {
            anchors.centerIn: parent
            name: card.plan.icon
            size: 18
            color: Theme.colors.onAccent
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.cards.play_voice(card.index)
        }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        // The card is at least 280 px wide: the column takes what the button leaves.
        width: Math.max(280 - 44 - 12, bars.implicitWidth)
        Row {
            id: bars
            objectName: "waveform-" + card.plan.key
            height: 24
            spacing: 1
            // fixed: the waveform's bars
            Repeater {
                model: card.plan.heights
                Rectangle {
                    required property var modelData
                    required property int index
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2
                    height: modelData
                    radius: 1
                    color: card.plan.filled[index] ? Theme.colors.link : Theme.colors.faint
                }
            }
        }
        Tabular {
            objectName: "voice-time-" + card.plan.key
            role: TextRole.Small
            text: card.plan.time
        }
    }
}
