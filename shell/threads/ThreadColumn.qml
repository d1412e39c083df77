import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Composer
import Wemb.Shell.Timeline
import Wemb.Shell.Threads

// The open thread: its header with the follow toggle and the close control, the messages (the root
// first, set off by a divider) drawn by the timeline's bubbles, and the thread's composer or the note of
// a closed thread.
SidePanel {
    id: column
    objectName: "thread-column"
    readonly property TimelineView view: Timelines.thread(shell)
    readonly property var plan: sideView.thread(sideView.revision)
    // The composer's card, made with the column's shell: the window hands it in.
    property Component composer: null

    Column {
        anchors.fill: parent
        visible: column.plan.present

        ColumnHeader {
            id: header

            Row {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "messages-square"
                    size: 18
                    color: Theme.colors.mutedText
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 18 - 32 - (follow.visible ? follow.width + 8 : 0) - 24
                    Label {
                        objectName: "thread-title"
                        role: TextRole.Subject
                        width: parent.width
                        text: column.plan.title
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "thread-subtitle"
                        role: TextRole.Fine
                        width: parent.width
                        visible: column.plan.subtitle !== ""
                        text: column.plan.subtitle
                        elide: Text.ElideRight
                    }
                }
                TextButton {
                    id: follow
                    objectName: "thread-follow"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: column.plan.follow
                    text: column.plan.followLabel
                    onClicked: ThreadsOf.of(column.shell).follow_thread(column.plan.following)
                }
                ColumnButton {
                    objectName: "thread-close"
                    anchors.verticalCenter: parent.verticalCenter
                    label: I18n.tr("Закрыть ветку")
                    onClicked: ThreadsOf.of(column.shell).close_thread()
                }
            }
        }

        // Only the messages in sight are made; the newest comes into view as messages arrive.
        ListView {
            id: messages
            objectName: "thread-messages"
            width: parent.width
            height: parent.height - header.height - bottom.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            topMargin: 8
            bottomMargin: 8
            model: column.sideView.threadRows
            Controls.ScrollBar.vertical: Scroller {}
            // The newest comes into view as it arrives; an older page, which comes before the loaded
            // replies, leaves the reply that was first where it stood.
            readonly property string newest: count > 0 ? column.view.key(count - 1, column.view.revision) : ""
            onNewestChanged: Qt.callLater(messages.positionViewAtEnd)
            property int before: -1
            onCountChanged: {
                if (before >= 0 && count > before)
                    positionViewAtIndex(Math.min(count - before + 1, count - 1), ListView.Beginning)
                before = -1
            }
            onAtYBeginningChanged: {
                if (atYBeginning && count > 0 && ThreadsOf.of(column.shell).thread_older())
                    before = count
            }

            header: Column {
                width: messages.width
                LoadStatus {
                    retryName: "thread-retry"
                    listing: column.plan.messages
                    failed: column.plan.failed
                    text: column.plan.status
                    onRetry: ThreadsOf.of(column.shell).retry_thread()
                }
            }
            delegate: Column {
                id: row
                required property int index
                objectName: column.view.key(index, column.view.revision)
                width: messages.width
                topPadding: 4
                Bubble {
                    width: row.width
                    view: column.view
                    index: row.index
                }
                Item {
                    visible: row.index === 0 && column.plan.divider
                    width: row.width
                    height: 25
                    Rectangle {
                        objectName: "thread-divider"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        width: parent.width - 24
                        height: 1
                        color: Theme.colors.border
                    }
                }
            }
            footer: StatusText {
                objectName: "thread-empty"
                width: messages.width
                visible: column.plan.messages && column.plan.empty !== ""
                height: visible ? implicitHeight : 0
                text: column.plan.empty
            }
        }

        Item {
            id: bottom
            width: parent.width
            height: column.plan.composer ? replyStrip.height + card.height + 16
                  : column.plan.rulesBar ? rulesBar.implicitHeight
                  : column.plan.note ? note.height : 0

            // A reply to a message of this thread waits over its own composer.
            ComposingStrip {
                id: replyStrip
                prefix: "thread-reply"
                visible: column.plan.composer && plan.shown
                x: 12
                y: 8
                width: parent.width - 24
                plan: column.sideView.thread_reply(column.sideView.revision)
                onCancelled: ThreadsOf.of(column.shell).cancel_reply()
            }
            // The composer's card comes from the chat area, which has the chat composer's buttons.
            Loader {
                id: card
                visible: column.plan.composer
                active: column.composer !== null
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                width: parent.width - 16
                sourceComponent: column.composer
            }
            // Writing waits for the community's rules, as in the channel.
            NoticeBar {
                id: rulesBar
                objectName: "thread-rules-bar"
                visible: column.plan.rulesBar
                width: parent.width
                text: I18n.tr("Чтобы писать здесь, примите правила сообщества")
                buttonId: "thread-rules-read"
                buttonText: I18n.tr("Прочитать правила")
                onClicked: ThreadsOf.of(column.shell).read_rules()
            }
            StatusText {
                id: note
                objectName: "thread-note"
                width: parent.width
                visible: column.plan.note
                text: I18n.tr("Ветка закрыта: писать в неё нельзя")
            }
        }
    }
}
