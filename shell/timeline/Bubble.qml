import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages
import Wemb.Shell.Timeline

// One message: the sender's face and name, the bubble with its reply, forwarded part, big emoji or
// words, and the time line with the delivery mark. A right-button press opens the send menu of a
// message on its way or the message menu of a stored one; hovering shows the quick actions; in
// selection mode an overlay picks the message. A list shows a dozen of these at once and makes new ones
// while it scrolls, so each part a message lacks is left unmade.
Item {
    id: bubble
    required property TimelineView view
    required property int index
    readonly property var actions: MessageActionsOf.of(view)

    readonly property var plan: view.bubble(index, view.revision)
    readonly property CardsView cards: Cards.of(view)
    readonly property var cardSlots: cards.slots_of(index, cards.revision)
    readonly property var footerPlan: cards.footer(index, cards.revision)
    readonly property bool hasMedia: cardSlots.photo || cardSlots.album || cardSlots.video || cardSlots.voice
                                     || cardSlots.file || cardSlots.invite || cardSlots.app || cardSlots.poll
    readonly property bool hasExtras: cardSlots.link || cardSlots.reactions
                                      || footerPlan.kind !== FooterPlan.None
    readonly property bool bare: plan.bare !== BubblePlan.NotBare
    readonly property real lineX: 16 + (plan.selecting ? 28 : 0)
    readonly property real lineWidth: Math.max(0, width - lineX - 16)
    readonly property real most: lineWidth * 0.72
    readonly property real inner: most - (bare ? 0 : 24)
    readonly property color fill: plan.fill === BubblePlan.Highlight ? Theme.colors.highlight
                                 : plan.fill === BubblePlan.Outgoing ? Theme.colors.outgoingBubble
                                 : Theme.colors.incomingBubble
    readonly property font wordsFont: Theme.textFont(TextRole.Message)
    // The words' line height, as a multiple of their size.
    readonly property real wordsSpacing: 1.4
    implicitHeight: body.height
    height: implicitHeight

    HoverHandler {
        id: pointer
        enabled: bubble.plan.hoverable
        onHoveredChanged: bubble.view.hover(bubble.plan.id, hovered)
    }
    // Before the list gives this bubble another message.
    function leave() {
        if (pointer.hovered)
            bubble.view.hover(bubble.plan.id, false)
        lit.stop()
    }

    ShownLoader {
        id: picked
        anchors.fill: parent
        visible: picked.wanted
        wanted: bubble.plan.selected
        sourceComponent: Rectangle { color: Theme.colors.highlight }
    }
    // A message jumped to (a reply's quote, a search result, a pin) lights up across the row, so that
    // the eye finds it whatever its bubble, and fades once the jump's moment is over.
    ShownLoader {
        id: lit
        anchors.fill: parent
        anchors.topMargin: -2
        anchors.bottomMargin: -2
        wanted: bubble.plan.fill === BubblePlan.Highlight
        function stop() {
            if (lit.item)
                lit.item.stop()
        }
        sourceComponent: Rectangle {
            id: light
            objectName: "lit-" + bubble.plan.id
            color: Theme.alpha(Theme.colors.link, 0.18)
            opacity: 0
            visible: opacity > 0
            function show() {
                if (bubble.plan.fill === BubblePlan.Highlight) {
                    fade.stop()
                    opacity = 1
                } else if (opacity > 0 && !fade.running) {
                    fade.start()
                }
            }
            function stop() {
                fade.stop()
                opacity = 0
            }
            Component.onCompleted: show()
            Connections {
                target: bubble
                function onPlanChanged() { light.show() }
            }
            NumberAnimation {
                id: fade
                target: light
                property: "opacity"
                to: 0
                duration: Motion.duration(700)
                easing.type: Easing.OutCubic
            }
        }
    }

    // The sender's face at the bottom of the avatar column; a run keeps the column empty above it. The
    // list hands this bubble one message after another: the face, once made, is hidden, not unmade.
    ShownLoader {
        id: face
        x: bubble.lineX
        anchors.bottom: body.bottom
        visible: face.wanted
        wanted: bubble.plan.face
        sourceComponent: Avatar {
            objectName: face.wanted ? "sender-face-" + bubble.plan.id : ""
            size: 32
            name: bubble.plan.name
            personIndex: bubble.plan.senderFace
            picture: face.wanted ? bubble.view.sender_picture(bubble.index, bubble.view.revision) : null
            Accessible.role: Accessible.Button
            Accessible.name: bubble.plan.name
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bubble.view.open_sender(bubble.index)
            }
        }
    }

    CornerBox {
        id: body
        objectName: "message-" + bubble.plan.id
        x: bubble.plan.mine ? bubble.lineX + bubble.lineWidth - width
                            : bubble.lineX + (bubble.plan.avatarColumn ? 40 : 0)
        width: stack.width + (bubble.bare ? 0 : 24)
        height: stack.height + (bubble.bare ? 0 : 14)
        color: bubble.bare ? "transparent" : bubble.fill
        topLeft: bubble.plan.topLeft
        topRight: bubble.plan.topRight
        bottomLeft: bubble.plan.bottomLeft
        bottomRight: bubble.plan.bottomRight

        Column {
            id: stack
            x: bubble.bare ? 0 : 12
            y: bubble.bare ? 0 : 7
            spacing: 2
            width: Math.min(bubble.inner, Math.max(name.wanted && name.item ? name.item.implicitWidth : 0,
                                                   above.wanted && above.item ? above.item.implicitWidth : 0,
                                                   extras.wanted && extras.item ? extras.item.implicitWidth : 0,
                                                   text.visible ? text.wanted : 0,
                                                   timeRow.visible ? time.implicitWidth : 0))

            // Kept once made, as the face is.
            ShownLoader {
                id: name
                visible: name.wanted
                wanted: bubble.plan.showName
                sourceComponent: Label {
                    objectName: name.wanted ? "sender-name-" + bubble.plan.id : ""
                    role: TextRole.Heading
                    text: bubble.plan.name
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, bubble.inner)
                    color: Theme.personAt(bubble.plan.senderFace)
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: bubble.view.open_sender(bubble.index)
                    }
                }
            }

            // What comes above the words, which most messages lack: the reply, the forwarded part, big
            // emoji, a sticker, a video note, the media and cards. One loader for all, so a message of
            // words alone makes none of them. Each part, once made, is hidden rather than unmade as the
            // list hands the bubble other messages; the stickers, video notes and cards, which fetch
            // and play, are unmade.
            ShownLoader {
                id: above
                wanted: bubble.plan.reply || bubble.plan.forward || bubble.bare || bubble.hasMedia
                visible: above.wanted
                sourceComponent: Column {
                    spacing: 2

                    ShownLoader {
                        id: quote
                        wanted: bubble.plan.reply
                        visible: quote.wanted
                        x: bubble.bare && bubble.plan.mine ? stack.width - width : 0
                        sourceComponent: ReplyQuote {
                            objectName: quote.wanted ? "quote-" + bubble.plan.id : ""
                            view: bubble.view
                            index: bubble.index
                            plan: bubble.plan
                            most: bubble.inner
                            framed: bubble.bare
                            fill: bubble.fill
                        }
                    }

                    ShownLoader {
                        id: forward
                        wanted: bubble.plan.forward
                        visible: forward.wanted
                        sourceComponent: Item {
                            implicitWidth: Math.min(bubble.inner, Math.max(header.implicitWidth, forwarded.implicitWidth) + 10)
                            width: implicitWidth
                            height: forwardColumn.height

                            Rectangle {
                                width: 2
                                height: parent.height
                                color: Theme.colors.link
                            }
                            Column {
                                id: forwardColumn
                                x: 10
                                spacing: 2
                                Row {
                                    id: header
                                    spacing: 4
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "forward"
                                        size: 12
                                        color: Theme.colors.link
                                    }
                                    Label {
                                        objectName: forward.wanted ? "forward-header-" + bubble.plan.id : ""
                                        role: TextRole.Caption
                                        // Within the bubble, less the bar, the icon and the gap.
                                        width: Math.min(implicitWidth, bubble.inner - 26)
                                        text: bubble.plan.forwardHeader
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: Theme.colors.link
                                    }
                                }
                                WordsText {
                                    id: forwarded
                                    visible: bubble.plan.forwardWords
                                    view: bubble.view
                                    row: bubble.index
                                    part: TimelineView.Forward
                                    revision: bubble.view.revision + (Theme.light ? 1 : 0)
                                    width: bubble.inner - 10
                                    height: visible ? implicitHeight : 0
                                    font: bubble.wordsFont
                                    lineSpacing: bubble.wordsSpacing
                                }
                                ShownLoader {
                                    id: forwardMore
                                    wanted: bubble.plan.forwardMore
                                    visible: forwardMore.wanted
                                    sourceComponent: MoreLink {
                                        objectName: forwardMore.wanted ? "forward-more-" + bubble.plan.id : ""
                                        text: bubble.plan.moreText
                                        onOpen: bubble.view.read_whole(bubble.index, TimelineView.Forward)
                                    }
                                }
                            }
                        }
                    }

                    // Big emoji: up to three pictures without the bubble, the time laid over their corner.
                    ShownLoader {
                        id: large
                        wanted: bubble.plan.bare === BubblePlan.BigEmoji
                        visible: large.wanted
                        sourceComponent: Item {
                            width: pictures.width
                            height: pictures.height + 26
                            Row {
                                id: pictures
                                objectName: large.wanted ? "large-" + bubble.plan.id : ""
                                spacing: 4
                                Accessible.name: bubble.plan.label
                                // capped: kBigEmoji, the emoji a text may be to be drawn big
                                Repeater {
                                    model: large.wanted ? bubble.plan.emoji : []
                                    EmojiPicture {
                                        required property string modelData
                                        text: modelData
                                        size: bubble.plan.emojiSize
                                    }
                                }
                            }
                        }
                    }

                    // A sticker: its picture, or its emoji's box until there is one.
                    Loader {
                        id: sticker
                        active: bubble.plan.bare === BubblePlan.Sticker
                        visible: active
                        sourceComponent: StickerView {
                            cards: bubble.cards
                            index: bubble.index
                            plan: bubble.cards.sticker(bubble.index, bubble.cards.revision)
                        }
                    }

                    // A video note's circle with its play button until its frames can be shown.
                    Loader {
                        id: circle
                        active: bubble.plan.bare === BubblePlan.VideoNote
                        visible: active
                        sourceComponent: VideoNote {
                            cards: bubble.cards
                            index: bubble.index
                            plan: bubble.cards.circle(bubble.index, bubble.cards.revision)
                        }
                    }

                    // The message's media and cards: photo or album, video, voice, file, invitation, app, poll.
                    ShownLoader {
                        id: media
                        wanted: bubble.hasMedia
                        visible: media.wanted
                        sourceComponent: Column {
                            spacing: 6
                            Loader {
                                active: bubble.cardSlots.album
                                visible: active
                                sourceComponent: AlbumGrid {
                                    cards: bubble.cards
                                    plan: bubble.cards.album(bubble.index, bubble.cards.revision)
                                    most: bubble.inner
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.photo
                                visible: active
                                sourceComponent: PhotoBox {
                                    cards: bubble.cards
                                    plan: bubble.cards.photo(bubble.index, bubble.cards.revision)
                                    most: bubble.inner
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.video
                                visible: active
                                sourceComponent: VideoCard {
                                    cards: bubble.cards
                                    index: bubble.index
                                    plan: bubble.cards.video(bubble.index, bubble.cards.revision)
                                    most: bubble.inner
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.voice
                                visible: active
                                sourceComponent: VoiceCard {
                                    cards: bubble.cards
                                    index: bubble.index
                                    plan: bubble.cards.voice(bubble.index, bubble.cards.revision)
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.file
                                visible: active
                                sourceComponent: FileCard {
                                    cards: bubble.cards
                                    index: bubble.index
                                    plan: bubble.cards.file(bubble.index, bubble.cards.revision)
                                    most: bubble.inner
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.invite
                                visible: active
                                sourceComponent: InviteCard {
                                    cards: bubble.cards
                                    index: bubble.index
                                    plan: bubble.cards.invite(bubble.index, bubble.cards.revision)
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.app
                                visible: active
                                sourceComponent: AppCard {
                                    cards: bubble.cards
                                    index: bubble.index
                                    plan: bubble.cards.app(bubble.index, bubble.cards.revision)
                                }
                            }
                            Loader {
                                active: bubble.cardSlots.poll
                                visible: active
                                sourceComponent: PollCard {
                                    cards: bubble.cards
                                    index: bubble.index
                                    most: bubble.inner
                                }
                            }
                        }
                    }
                }
            }

            Item {
                id: text
                visible: bubble.plan.words
                Accessible.role: Accessible.StaticText
                Accessible.name: bubble.plan.spoken
                // Single-line words share their line with the time; longer ones leave the time below.
                readonly property bool beside: bubble.plan.timeInline && words.implicitHeight <= words.lineHeight + 1
                                               && words.implicitWidth + 10 + time.implicitWidth <= bubble.inner
                readonly property real wanted: beside ? words.implicitWidth + 10 + time.implicitWidth
                                                      : words.implicitWidth
                width: stack.width
                height: words.implicitHeight

                WordsText {
                    id: words
                    view: bubble.view
                    row: bubble.index
                    part: TimelineView.Words
                    own: bubble.plan.fill === BubblePlan.Outgoing
                    revision: bubble.view.revision + (Theme.light ? 1 : 0)
                    width: bubble.inner
                    height: implicitHeight
                    font: bubble.wordsFont
                    lineSpacing: bubble.wordsSpacing
                }
            }

            // A cut text's way to the whole of it.
            ShownLoader {
                id: more
                wanted: bubble.plan.more
                visible: more.wanted
                sourceComponent: MoreLink {
                    objectName: more.wanted ? "more-" + bubble.plan.id : ""
                    text: bubble.plan.moreText
                    onOpen: bubble.view.read_whole(bubble.index, TimelineView.Words)
                }
            }

            // Under the words: the link's card, the reactions and the way into the thread.
            // Kept once made, as the parts above the words are; a hidden card reads no message (-1).
            ShownLoader {
                id: extras
                wanted: bubble.hasExtras
                visible: extras.wanted
                sourceComponent: Column {
                    ShownLoader {
                        id: link
                        wanted: bubble.cardSlots.link
                        visible: link.wanted
                        sourceComponent: LinkCard {
                            objectName: link.wanted ? "link-" + plan.id : ""
                            cards: bubble.cards
                            index: bubble.index
                            plan: bubble.cards.link(link.wanted ? bubble.index : -1, bubble.cards.revision)
                            most: bubble.inner
                        }
                    }
                    ShownLoader {
                        id: chips
                        wanted: bubble.cardSlots.reactions
                        visible: chips.wanted
                        sourceComponent: Reactions {
                            cards: bubble.cards
                            index: bubble.index
                            list: bubble.cards.reactions(chips.wanted ? bubble.index : -1, bubble.cards.revision)
                            most: bubble.inner
                        }
                    }
                    ShownLoader {
                        id: into
                        wanted: bubble.footerPlan.kind !== FooterPlan.None
                        visible: into.wanted
                        sourceComponent: Footer {
                            objectName: into.wanted ? plan.name : ""
                            cards: bubble.cards
                            index: bubble.index
                            plan: bubble.footerPlan
                            most: bubble.inner
                        }
                    }
                }
            }

            // The time line's own row at the end, when it is neither beside the words nor over bare content.
            Item {
                id: timeRow
                visible: !bubble.bare && !(text.visible && text.beside)
                width: time.implicitWidth
                height: time.implicitHeight
            }
        }

        // The time over the corner of bare content.
        ShownLoader {
            id: overlay
            visible: overlay.wanted
            wanted: bubble.bare
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            width: time.implicitWidth + 16
            height: time.implicitHeight + 8
            sourceComponent: Rectangle {
                radius: 10
                color: bubble.fill
            }
        }

        // One time line for the message, placed beside the words, in its own row or over bare content.
        MessageTime {
            id: time
            plan: bubble.plan
            x: bubble.bare ? overlay.x + 8 : stack.x + stack.width - width
            y: bubble.bare ? overlay.y + 4
                           : timeRow.visible ? stack.y + timeRow.y
                                             : stack.y + text.y + text.height - 1 - height
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => bubble.openMenu(point.position.x, point.position.y)
        }
        TapHandler {
            id: press
            onLongPressed: bubble.openMenu(press.point.position.x, press.point.position.y)
        }
    }

    // The selection overlay: picks the message (an album as one).
    ShownLoader {
        id: pick
        anchors.fill: parent
        wanted: bubble.plan.selecting
        visible: pick.wanted
        sourceComponent: MouseArea {
            objectName: pick.wanted ? "pick-" + bubble.plan.id : ""
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: bubble.plan.pickLabel
            onClicked: bubble.view.pick(bubble.index)
        }
    }

    // The hover bar of quick reactions and reply, beside the bubble; where the row has no room beside
    // it (a narrow chat, a side column, the window's edge), over the bubble's corner rather than cut.
    Loader {
        z: 2
        active: bubble.view.hovered === bubble.plan.id && !bubble.plan.selecting
        y: body.y + 2
        x: Math.max(4, Math.min(bubble.plan.mine ? body.x - width - 6 : body.x + body.width + 6,
                                bubble.width - width - 4))
        sourceComponent: ActionBar {
            actions: bubble.actions
            messageId: bubble.plan.id
        }
    }

    // A message on its way has the send menu; a stored one the message menu. Their openers are made
    // at the bubble's first menu: most bubbles never open one.
    function openMenu(px, py) {
        menus.active = true
        if (!menus.item.send.open(bubble.view.menu(bubble.index, bubble.view.revision), body, px, py))
            menus.item.message.open(bubble.actions.menu(bubble.plan.id), body, px, py)
    }

    Loader {
        id: menus
        active: false
        sourceComponent: QtObject {
            readonly property MenuOpener send: MenuOpener {
                owner: bubble
                menu: Component { SendMenu { view: bubble.view } }
            }
            readonly property MenuOpener message: MenuOpener {
                owner: bubble
                properties: ({ actions: bubble.actions })
                menu: Component { MessageMenu {} }
            }
        }
    }
}
