import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages
import Wemb.Shell.Timeline
import Wemb.Shell.Chat
import Wemb.Shell.Layout

// The chat column of one conversation: the header (of the chat, or of a community section), the pinned
// bar, then the body - the timeline or the empty state with the floating buttons over it, and the bottom
// strip the column chose - with the right-hand column the shell chose beside it.
Item {
    id: column
    objectName: "chat-column"
    required property Shell shell
    // The chat's id as text: a JavaScript number rounds one above 2^53.
    required property string conversation
    // Made while the window is idle, before a chat is opened: until one is, the parts a chat may open
    // with are made too.
    property bool ahead: false
    readonly property ChatState view: ChatViews.of(shell)
    readonly property JumpState jumps: JumpsOf.of(shell)
    readonly property ColumnBarsState bars: ColumnBarsOf.of(shell)
    // The chat whose header, pinned bar and rows are drawn: the open one once its history is in, until
    // then the one drawn before, so that no frame shows the new header over the old rows. The composer
    // and the strip are the open chat's from the start: what is typed goes there.
    readonly property string shown: view.drawn(conversation, view.revision)
    Component.onDestruction: view.forget_drawn()
    readonly property chatColumnPlan plan: view.column(shown, view.revision)
    readonly property chatColumnPlan stripPlan: view.column(conversation, view.revision)

    ChatHeader {
        id: header
        visible: column.plan.hasChat
        shell: column.shell
        view: ChatHeaderOf.of(column.shell)
        chat: column.shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? Theme.rem(3.5) : 0
    }
    // A community section's header and the pinned bar are made when first shown: most chats open with
    // neither.
    ShownLoader {
        id: sectionHeader
        visible: !column.plan.hasChat && column.plan.hasSection
        wanted: sectionHeader.visible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        height: visible ? Theme.rem(3.5) : 0
        sourceComponent: SectionHeader {
            shell: column.shell
            view: ChatHeaderOf.of(column.shell)
            chat: column.shown
            plan: column.plan
        }
    }
    ShownLoader {
        id: pins
        readonly property PinBarState view: PinBarOf.of(column.shell)
        wanted: pins.view.pin(column.shown, pins.view.revision).shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: sectionHeader.bottom
        sourceComponent: PinBar {
            view: pins.view
            chat: column.shown
        }
    }

    Item {
        id: middle
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: pins.bottom
        anchors.bottom: parent.bottom

        SideColumn {
            id: side
            shell: column.shell
            room: middle.width
            ahead: column.ahead
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }

        Item {
            id: body
            objectName: "chat-body"
            // Under a column that took the whole room, nothing of the chat takes the keyboard or a click.
            visible: !side.whole
            anchors.left: parent.left
            anchors.right: side.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            DropArea {
                anchors.fill: parent
                enabled: column.stripPlan.mayWrite
                onDropped: (drop) => {
                    if (drop.hasUrls)
                        column.view.dropped(column.conversation, drop.urls)
                }
            }

            Item {
                id: listArea
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: footer.top

                // A made timeline stays while a chat's rows are on their way: they need it again.
                Loader {
                    id: list
                    anchors.fill: parent
                    readonly property bool rows: !column.plan.coming && !column.plan.empty
                    active: rows || (column.plan.coming && list.item !== null)
                    visible: rows
                    sourceComponent: timeline
                    readonly property real fromEnd: item && item.fromEnd !== undefined ? item.fromEnd : 0
                }
                Loader {
                    anchors.fill: parent
                    sourceComponent: column.plan.coming ? (column.plan.busy ? coming : null)
                                                        : column.plan.empty ? emptyState : null
                }

                Column {
                    id: floating
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 12
                    spacing: 8
                    readonly property jumpPlan jump: column.jumps.jump(column.shown, column.jumps.revision)
                    // The room the list keeps under its newest row for the mention button, which shows at
                    // the end too, so that it never covers the newest row; the jump button shows only once
                    // that row has scrolled out from under it.
                    readonly property real reserve: jump.mention ? toEnd.height + spacing : 0

                    CountButton {
                        objectName: "to-mention"
                        visible: parent.jump.mention
                        label: parent.jump.mentionLabel
                        icon: "at-sign"
                        count: parent.jump.mentions
                        onClicked: column.jumps.mention_button(column.shown)
                    }
                    CountButton {
                        id: toEnd
                        objectName: "to-end"
                        // It covers the list's last stretch: shown once the newest row's time and mark
                        // have scrolled out from under it.
                        visible: parent.jump.down && list.fromEnd > floating.anchors.bottomMargin + height
                        label: parent.jump.downLabel
                        icon: "chevron-down"
                        count: parent.jump.unread
                        onClicked: column.jumps.down_button()
                    }
                }
            }

            Item {
                id: footer
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 880)
                height: strip.item ? strip.item.implicitHeight : 0

                Loader {
                    id: strip
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    sourceComponent: [selection, blocked, rules, composer, readOnly][column.stripPlan.strip]
                }
            }
        }
    }

    Component {
        id: timeline
        Timeline { shell: column.shell; bottomMargin: 12 + floating.reserve }
    }
    Component {
        id: coming
        // Drawn once the previous chat is no longer held and this one's rows are not yet in.
        Item {
            Spinner {
                objectName: "chat-coming"
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: emptyState
        EmptyState { view: column.view; chat: column.shown }
    }
    Component {
        id: selection
        SelectionBar { actions: MessageActionsOf.of(column.shell) }
    }
    Component {
        id: blocked
        NoticeBar {
            objectName: "blocked-bar"
            text: I18n.tr("Вы заблокировали собеседника")
            buttonId: "unblock"
            buttonText: I18n.tr("Разблокировать")
            buttonStyle: ButtonStyle.Secondary
            onClicked: column.bars.unblock(column.conversation)
        }
    }
    Component {
        id: rules
        NoticeBar {
            objectName: "rules-bar"
            text: I18n.tr("Чтобы писать здесь, примите правила сообщества")
            buttonId: "rules-read"
            buttonText: I18n.tr("Прочитать правила")
            onClicked: column.bars.show_rules(column.stripPlan.rules)
        }
    }
    Component {
        id: composer
        Composer { shell: column.shell; view: ComposerBarOf.of(column.shell); chat: column.conversation }
    }
    Component {
        id: readOnly
        ReadOnlyBar { text: column.stripPlan.readOnly }
    }
}
