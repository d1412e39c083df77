import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Composer
import Wemb.Shell.Schedule
import Wemb.Shell.Chat

// The composer bar: the mention panel, the reply or edit strip, the link strip and the tray above a card
// with the attach and poll buttons, the growing message input, the scheduled counter, the sticker button
// and, at its right end, the send or the voice button. Enter sends, Shift+Enter breaks the line; Tab takes
// a mention candidate and Up edits the last message (the key context "Composer").
Item {
    id: bar
    objectName: "composer-bar"
    required property Shell shell
    required property ComposerBarState view
    required property string chat
    readonly property ComposerStripsState strips: ComposerStripsOf.of(shell)
    readonly property TextInput input: shell.composer
    readonly property composerPlan plan: view.composer(chat, view.revision)
    readonly property var trayItems: strips.tray(strips.revision)
    implicitHeight: column.implicitHeight + 8 + 16

    Column {
        id: column
        x: 16
        y: 8
        width: parent.width - 32

        // The mention panel and the reply strip are made when first shown: most chats open with neither.
        Item {
            width: parent.width
            height: mentions.item && mentions.item.visible ? mentions.height + 8 : 0
            ShownLoader {
                id: mentions
                width: parent.width
                wanted: bar.strips.mentions(bar.strips.revision).length > 0
                sourceComponent: MentionPanel {
                    shell: bar.shell
                    view: bar.strips
                }
            }
        }
        ShownLoader {
            id: composing
            width: parent.width
            wanted: bar.strips.composing(bar.strips.revision).shown
            sourceComponent: ComposingStrip {
                plan: bar.strips.composing(bar.strips.revision)
                onCancelled: bar.strips.cancel_composing()
            }
        }
        LinkStrip {
            width: parent.width
            view: bar.strips
            chat: bar.chat
        }
        Flow {
            id: tray
            objectName: "tray"
            visible: bar.trayItems.length > 0
            width: parent.width
            spacing: 8
            bottomPadding: 8
            // capped: kTraySize, the attachments one message takes
            Repeater {
                model: bar.trayItems.length
                Rectangle {
                    id: chip
                    required property int index
                    readonly property var modelData: bar.trayItems[index]
                    objectName: "tray-chip-" + index
                    height: 36
                    width: chipRow.implicitWidth + 12 + 4
                    radius: 10
                    color: Theme.colors.raised
                    Row {
                        id: chipRow
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: chip.modelData.photo ? "image" : "file"
                            size: 16
                            color: Theme.colors.textSecondary
                        }
                        Label {
                            role: TextRole.Label
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 220)
                            text: chip.modelData.name
                            elide: Text.ElideRight
                        }
                        ChatButton {
                            objectName: "tray-" + chip.index
                            anchors.verticalCenter: parent.verticalCenter
                            size: 28
                            corner: 6
                            label: I18n.tr("Убрать вложение")
                            iconName: "x"
                            iconSize: 14
                            onClicked: bar.strips.remove_tray(chip.index)
                        }
                    }
                }
            }
        }

        Floating {
            id: card
            objectName: "composer-card"
            width: parent.width
            height: bar.plan.recordingHere ? 48 : Math.max(box.implicitHeight, 32) + 8
            radius: 16

            // Made when a recording first starts here.
            ShownLoader {
                visible: bar.plan.recordingHere
                wanted: bar.plan.recordingHere
                x: 4
                width: parent.width - 8
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: RecordingBar {
                    voice: bar.view.voice()
                }
            }

            MarkButton {
                id: attach
                objectName: "attach"
                visible: !bar.plan.recordingHere
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                label: I18n.tr("Прикрепить")
                mark: "composer-plus"
                onActivated: bar.view.attach_clicked(bar.chat)
            }
            ChatButton {
                id: poll
                objectName: "new-poll"
                visible: bar.plan.poll && !bar.plan.recordingHere
                anchors.left: attach.right
                anchors.leftMargin: 4
                anchors.bottom: attach.bottom
                width: visible ? 32 : 0
                label: I18n.tr("Опрос")
                iconName: "chart-bar"
                onClicked: bar.view.poll_clicked(bar.chat)
            }

            TextBox {
                id: box
                objectName: "composer"
                visible: !bar.plan.recordingHere
                KeyContext.name: "Composer"
                anchors.left: poll.right
                anchors.leftMargin: 4
                anchors.right: right.left
                anchors.rightMargin: 4
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                height: Math.max(implicitHeight, 32)
                maxRows: bar.input.maxRows
                text: bar.input.text
                placeholderText: bar.input.placeholder
                textRole: TextRole.Message
                area.topPadding: 6
                area.bottomPadding: 6
                pasteHook: function() { return bar.view.paste() }
                // What was typed last is reported before the send takes the text.
                onSubmitted: { box.report(); bar.input.enter(false, false) }
                // A chat that opens shows its composer with the focus; one made ahead of any chat waits.
                Component.onCompleted: if (bar.chat !== "") box.area.forceActiveFocus()

                // The cursor settles after the text: the change is reported once both are in.
                function report() { bar.input.edited(area.text, area.cursorPosition) }
                Connections {
                    target: box.area
                    function onTextChanged() { if (box.area.text !== bar.input.text) Qt.callLater(box.report) }
                    function onCursorPositionChanged() { bar.input.moved(box.area.cursorPosition, box.area.cursorPosition === box.area.selectionStart ? box.area.selectionEnd : box.area.selectionStart) }
                    function onSelectionEndChanged() { bar.input.moved(box.area.cursorPosition, box.area.cursorPosition === box.area.selectionStart ? box.area.selectionEnd : box.area.selectionStart) }
                    function onActiveFocusChanged() { bar.input.focus_changed(box.area.activeFocus) }
                }
                Connections {
                    target: bar.input
                    function onFocus_requested() { if (bar.chat !== "") box.area.forceActiveFocus() }
                    function onSelection_requested(cursor, anchor) { box.area.select(anchor, cursor) }
                }
            }

            Row {
                id: right
                visible: !bar.plan.recordingHere
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                spacing: 4

                ChatButton {
                    objectName: "scheduled"
                    visible: bar.plan.counter
                    label: bar.plan.counterText
                    iconName: "calendar-clock"
                    onClicked: bar.view.scheduled_clicked(bar.chat)
                }
                StickersButton {
                    objectName: "stickers"
                    visible: bar.plan.stickers
                    view: bar.view
                    chat: bar.chat
                    onActivated: bar.view.stickers_clicked(bar.chat)
                }
                Item {
                    id: send
                    objectName: "send"
                    visible: bar.plan.send
                    width: 32
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.tr("Отправить")

                    SpringValue {
                        id: fill
                        target: bar.plan.hasContent ? 1 : 0
                        stiffness: bar.plan.fillStiffness
                        damping: bar.plan.fillDamping
                        mass: 1
                        threshold: 0.001
                    }
                    Rectangle {
                        objectName: "send-fill"
                        anchors.centerIn: parent
                        width: bar.view.fill_side(fill.value)
                        height: width
                        radius: width / 2
                        color: Theme.alpha(Theme.colors.accent, bar.view.fill_alpha(fill.value))
                        Icon {
                            anchors.centerIn: parent
                            name: "arrow-up"
                            size: 18
                            color: Qt.tint(Theme.colors.textMuted, Theme.alpha(Theme.colors.onAccent, bar.view.fill_alpha(fill.value)))
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: bar.plan.hasContent || bar.plan.menu
                        cursorShape: bar.plan.hasContent ? Qt.PointingHandCursor : Qt.ArrowCursor
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => {
                            if (mouse.button === Qt.RightButton)
                                bar.openSendMenu(mouse.x, mouse.y, this)
                            else
                                bar.view.send_clicked(bar.chat)
                        }
                        onPressAndHold: (mouse) => bar.openSendMenu(mouse.x, mouse.y, this)
                    }
                    Hint { text: I18n.tr("Отправить") }
                }
                MarkButton {
                    objectName: "record"
                    visible: bar.plan.record
                    label: I18n.tr("Записать голосовое сообщение")
                    mark: "composer-record"
                    onActivated: bar.view.record_clicked(bar.chat)
                }
            }
        }
    }

    // The send button's menu, only when the shell offers an entry for this chat.
    function openSendMenu(px, py, over) {
        if (!bar.plan.menu || ScheduleViews.of(bar.shell).send_menu(bar.chat).length === 0)
            return
        const menu = sendMenuMaker.createObject(bar, { shell: bar.shell, chat: bar.chat })
        menu.openAt(over, px, py)
    }

    Component {
        id: sendMenuMaker
        ComposerSendMenu {}
    }
}
