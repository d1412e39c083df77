import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// The composer's emoji and sticker panel: two tabs over the recent emoji and the emoji catalogue, or the
// favourite, recent, built-in and library stickers. Sending a sticker closes it; an emoji does not.
Popover {
    id: pop
    objectName: "sticker-panel"
    property StickerPanelState panel: null
    // The chat's id as text: a JavaScript number rounds one above 2^53.
    property string chat: "0"
    // The thread column's popover rather than the chat composer's: each shows while the panel is open
    // for its own composer.
    property bool inThread: false
    side: Placement.Above
    visible: pop.panel !== null && pop.panel.open && pop.panel.inThread === pop.inThread
    onClosed: if (pop.panel && pop.panel.inThread === pop.inThread) pop.panel.set_open(false)

    Component {
        id: favoriteMenu
        FavoriteMenu {}
    }

    component Tab: Rectangle {
        id: tab
        required property int which
        property string label
        property bool chosen
        height: Theme.rem(2)
        width: tabText.implicitWidth + 24
        radius: height / 2
        color: chosen ? Theme.colors.accent : tabMouse.containsMouse ? Theme.colors.controlHover : "transparent"
        Accessible.role: Accessible.PageTab
        Accessible.name: label
        Label {
            id: tabText
            role: TextRole.Heading
            anchors.centerIn: parent
            text: tab.label
            color: tab.chosen ? Theme.colors.onAccent : Theme.colors.textMuted
        }
        MouseArea {
            id: tabMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: pop.panel.choose_tab(tab.which)
        }
    }

    contentItem: Column {
        width: 360
        spacing: 10

        Row {
            spacing: 4
            Tab {
                objectName: "panel-emoji"
                which: StickerPanelState.Emoji
                label: I18n.tr("Эмодзи")
                chosen: pop.panel !== null && pop.panel.emojiTab
            }
            Tab {
                objectName: "panel-stickers"
                which: StickerPanelState.Stickers
                label: I18n.tr("Стикеры")
                chosen: pop.panel !== null && !pop.panel.emojiTab
            }
        }

        ListView {
            id: emojiList
            objectName: "panel-emoji-list"
            visible: pop.panel !== null && pop.panel.emojiTab
            width: 360
            height: visible ? 360 : 0
            clip: true
            model: visible ? pop.panel.lines(pop.panel.revision) : []
            // A new count of lines starts the list from its top.
            onCountChanged: positionViewAtBeginning()
            delegate: Item {
                id: line
                required property var modelData
                width: 360
                height: modelData.heading !== "" ? heading.implicitHeight : 45
                Label {
                    id: heading
                    role: TextRole.Heading
                    visible: line.modelData.heading !== ""
                    topPadding: 8
                    rightPadding: 4
                    bottomPadding: 4
                    leftPadding: 4
                    text: line.modelData.heading
                }
                Row {
                    visible: line.modelData.heading === ""
                    // capped: kLineEmoji, the emoji of one line.
                    Repeater {
                        model: line.modelData.heading === "" ? line.modelData.emoji : []
                        Rectangle {
                            required property string modelData
                            objectName: "emoji-" + modelData
                            width: 45
                            height: 45
                            radius: 10
                            color: cellMouse.containsMouse ? Theme.colors.controlHover : "transparent"
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData
                            EmojiPicture {
                                anchors.centerIn: parent
                                text: parent.modelData
                                size: 32
                            }
                            MouseArea {
                                id: cellMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: pop.panel.pick_emoji(parent.modelData)
                            }
                        }
                    }
                }
            }
        }

        // Only the lines in sight are made: a library of a hundred full sets costs a screenful.
        ListView {
            id: stickerList
            objectName: "sticker-panel-body"
            visible: pop.panel !== null && !pop.panel.emojiTab
            width: 360
            height: visible ? 360 : 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: visible ? pop.panel.stickerLines : null
            delegate: Item {
                id: line
                required property var entry
                width: 360
                height: line.entry.make ? makeButton.height + 12
                      : line.entry.heading !== "" ? heading.implicitHeight + 16
                      : line.entry.more !== "" ? more.implicitHeight + 16
                      : 72
                Rectangle {
                    id: makeButton
                    objectName: line.entry.make ? "sticker-make" : ""
                    visible: line.entry.make
                    y: 6
                    width: makeRow.implicitWidth + 16
                    height: makeRow.implicitHeight + 12
                    radius: 10
                    color: makeMouse.containsMouse ? Theme.colors.controlHover : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.tr("Сделать стикер")
                    Row {
                        id: makeRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "plus"
                            size: 16
                            color: Theme.colors.text
                        }
                        Label {
                            role: TextRole.Compact
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.tr("Сделать стикер")
                        }
                    }
                    MouseArea {
                        id: makeMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: pop.panel.make()
                    }
                    Hint { text: I18n.tr("Сделать стикер") }
                }
                Label {
                    id: heading
                    role: TextRole.Heading
                    visible: line.entry.heading !== ""
                    y: 12
                    width: parent.width
                    leftPadding: 4
                    rightPadding: 4
                    elide: Text.ElideRight
                    text: line.entry.heading
                }
                Label {
                    id: more
                    objectName: line.entry.more !== "" ? "sticker-sets-more" : ""
                    role: TextRole.Caption
                    visible: line.entry.more !== ""
                    y: 8
                    leftPadding: 4
                    text: line.entry.more
                }
                Row {
                    // capped: kLineTiles, the tiles of one line.
                    Repeater {
                        model: line.entry.tiles
                        Rectangle {
                            id: tile
                            required property var modelData
                            objectName: modelData.id
                            width: 72
                            height: 72
                            radius: 10
                            color: tileMouse.containsMouse ? Theme.colors.controlHover : "transparent"
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Lottie {
                                visible: !tile.modelData.made
                                anchors.centerIn: parent
                                size: 64
                                key: String(tile.modelData.number)
                                name: tile.modelData.made ? "" : tile.modelData.name
                            }
                            Picture {
                                visible: tile.modelData.made
                                anchors.centerIn: parent
                                width: 64
                                height: 64
                                fill: Picture.Contain
                                image: tile.modelData.made ? pop.panel.picture(tile.modelData.file, pop.panel.revision)
                                                           : pop.panel.picture("", 0)
                            }
                            MouseArea {
                                id: tileMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: tile.modelData.made ? Qt.LeftButton | Qt.RightButton
                                                                     : Qt.LeftButton
                                onClicked: mouse => {
                                    if (mouse.button === Qt.RightButton)
                                        favoriteMenu.createObject(tile, {
                                            panel: pop.panel,
                                            sticker: tile.modelData.sticker,
                                            favorite: tile.modelData.favorite
                                        }).popup()
                                    else if (tile.modelData.made)
                                        pop.panel.pick_made(pop.chat, tile.modelData.set, tile.modelData.sticker)
                                    else
                                        pop.panel.pick_sticker(pop.chat, tile.modelData.name)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
