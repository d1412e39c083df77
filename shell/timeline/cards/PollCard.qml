import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Polls
import Wemb.Shell.Timeline

// A poll or quiz in a message bubble: its title, the question, one row per option (to vote on, or with
// its result), the quiz's explanation, and the votes line with "Проголосовать" and "Результаты".
ColumnLayout {
    id: card
    required property CardsView cards
    required property int index
    required property real most
    readonly property var polls: PollsOf.of(cards)
    readonly property var plan: cards.poll(index, cards.revision, polls.revision)
    objectName: "poll-" + plan.id
    width: Math.min(Theme.rem(17.5), most)
    spacing: 4

    Label {
        role: TextRole.Small
        Layout.fillWidth: true
        text: card.plan.title
    }
    Label {
        role: TextRole.Subject
        Layout.fillWidth: true
        text: card.plan.question
        wrapMode: Text.Wrap
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        // capped: kPollOptions, the options a poll keeps
        Repeater {
            model: card.plan.options
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: modelData.id
                Layout.fillWidth: true
                implicitHeight: content.implicitHeight + 8
                radius: 6
                color: card.plan.voting && hover.hovered ? Theme.colors.controlHover : "transparent"
                Accessible.role: card.plan.voting ? Accessible.Button : Accessible.StaticText
                Accessible.name: modelData.label

                ColumnLayout {
                    id: content
                    x: 4
                    width: parent.width - 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    // While voting: the mark and the text.
                    RowLayout {
                        visible: card.plan.voting
                        Layout.fillWidth: true
                        spacing: 8
                        Icon {
                            name: row.modelData.mark
                            size: 18
                            color: row.modelData.markAccent ? Theme.colors.accent : Theme.colors.textMuted
                        }
                        Label {
                            role: TextRole.Caption
                            Layout.fillWidth: true
                            text: row.modelData.text
                            wrapMode: Text.Wrap
                            color: Theme.colors.text
                        }
                    }
                    // The result: percent, text, status icon, then the bar.
                    RowLayout {
                        visible: !card.plan.voting
                        Layout.fillWidth: true
                        spacing: 6
                        Tabular {
                            role: TextRole.Tag
                            visible: row.modelData.percent !== ""
                            Layout.preferredWidth: 36
                            Layout.minimumWidth: 36
                            text: row.modelData.percent
                        }
                        Label {
                            role: TextRole.Caption
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: row.modelData.text
                            wrapMode: Text.Wrap
                            color: Theme.colors.text
                        }
                        Icon {
                            visible: row.modelData.status !== ""
                            name: row.modelData.status
                            size: 14
                            color: row.modelData.statusTone === PollStatus.Success ? Theme.colors.success
                                 : row.modelData.statusTone === PollStatus.Danger ? Theme.colors.danger
                                 : Theme.colors.accent
                        }
                    }
                    Rectangle {
                        visible: !card.plan.voting && row.modelData.bar
                        Layout.fillWidth: true
                        implicitHeight: 4
                        radius: 2
                        color: Theme.colors.track
                        Rectangle {
                            width: parent.width * row.modelData.share / 100
                            height: parent.height
                            radius: 2
                            color: row.modelData.barAccent ? Theme.colors.accent : Theme.colors.textMuted
                        }
                    }
                }
                HoverHandler {
                    id: hover
                    enabled: card.plan.voting
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    enabled: card.plan.voting
                    onTapped: card.cards.pick_poll(card.index, row.index)
                }
            }
        }
    }
    Label {
        objectName: "poll-more-" + card.plan.id
        role: TextRole.Caption
        visible: card.plan.more !== ""
        Layout.fillWidth: true
        leftPadding: 4
        text: card.plan.more
        font.italic: true
    }
    Label {
        role: TextRole.Caption
        visible: card.plan.explanation !== ""
        Layout.fillWidth: true
        text: card.plan.explanation
        wrapMode: Text.Wrap
        color: Theme.colors.textSecondary
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            objectName: "poll-votes-" + card.plan.id
            role: TextRole.Small
            Layout.fillWidth: true
            text: card.plan.votes
            // Beside the vote button the line may need two rows; it is never cut.
            wrapMode: Text.Wrap
        }
        PushButton {
            objectName: "poll-vote-" + card.plan.id
            visible: card.plan.voteButton
            enabled: card.plan.voteEnabled
            implicitHeight: Theme.rem(1.875)
            text: I18n.tr("Проголосовать")
            style: ButtonStyle.Primary
            onClicked: card.cards.vote_poll(card.index)
        }
        Label {
            objectName: "poll-results-" + card.plan.id
            role: TextRole.Tag
            visible: card.plan.results
            text: I18n.tr("Результаты")
            color: Theme.colors.accent
            Accessible.role: Accessible.Link
            Accessible.name: text
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: card.cards.show_poll_results(card.index) }
        }
    }
}
