import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// The people in a voice channel, one compact row each under the channel's row. A right click opens a
// person's menu; a moderator drags a person onto another voice channel to move them there.
Column {
    id: people
    property QtObject shell
    // The channel's id as C++ spells it: whole above 2^53.
    property string channel
    readonly property var views: shell ? ParticipantsDoor.of(shell) : null
    readonly property var rows: { if (!views) return []; views.revision; return views.rows(channel) }
    readonly property string more: { if (!views) return ""; views.revision; return views.more(channel) }
    objectName: "voice-people-" + channel
    visible: rows.length > 0
    height: visible ? implicitHeight : 0
    leftPadding: 36
    rightPadding: 8
    bottomPadding: 4
    spacing: 2

    Component { id: menuView; PersonMenuView {} }

    // capped: kVoiceRows, a room lists its first people and counts the others below
    Repeater {
        model: people.rows
        delegate: Item {
            id: row
            required property var modelData
            objectName: modelData.key
            width: people.width - people.leftPadding - people.rightPadding
            height: 28
            Accessible.role: modelData.menu ? Accessible.Button : Accessible.StaticText
            Accessible.name: modelData.label
            readonly property color tone: modelData.ready ? Theme.colors.textSecondary : Theme.colors.textMuted

            HoverHandler { cursorShape: row.modelData.drag ? Qt.OpenHandCursor : Qt.ArrowCursor }
            TapHandler {
                enabled: row.modelData.menu
                acceptedButtons: Qt.RightButton
                onTapped: (point) => {
                    // The menu owns what it was opened with, and goes when it closes.
                    const menu = menuView.createObject(people)
                    const source = people.views.menu(row.modelData.key, menu)
                    if (!source) {
                        menu.destroy()
                        return
                    }
                    menu.source = source
                    menu.openAt(row, point.position.x, point.position.y)
                }
            }
            DragHandler {
                id: drag
                enabled: row.modelData.drag
                target: ghost
                onActiveChanged: {
                    if (active) {
                        people.views.grab(row.modelData.key)
                        const at = row.mapToItem(ghost.parent, 0, 0)
                        ghost.x = at.x
                        ghost.y = at.y
                    } else {
                        ghost.Drag.drop()
                    }
                }
            }

            RowLayout {
                anchors.fill: parent
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    radius: 12
                    color: "transparent"
                    border.width: 2
                    border.color: row.modelData.speaking ? Theme.colors.success : "transparent"
                    Avatar {
                        anchors.centerIn: parent
                        size: 20
                        name: row.modelData.name
                        personIndex: row.modelData.face
                        picture: people.views.picture(row.modelData.user, row.modelData.account, people.views.revision)
                    }
                }
                EmojiText {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: implicitHeight
                    elide: true
                    source: row.modelData.name
                    color: row.tone
                    font: Theme.textFont(TextRole.Compact)
                }
                Icon { visible: row.modelData.micOff; objectName: row.modelData.key + "-mic-off"; name: "mic-off"; size: 14; color: Theme.colors.textMuted }
                Icon { visible: row.modelData.deafened; objectName: row.modelData.key + "-deafened"; name: "headphone-off"; size: 14; color: Theme.colors.textMuted }
                Icon { visible: row.modelData.video; objectName: row.modelData.key + "-video"; name: "video"; size: 14; color: Theme.colors.textMuted }
                Rectangle {
                    visible: row.modelData.live
                    objectName: row.modelData.key + "-live"
                    implicitWidth: badge.implicitWidth + 14
                    implicitHeight: badge.implicitHeight + 2
                    radius: height / 2
                    color: Theme.colors.danger
                    Label {
                        id: badge
                        role: TextRole.Tag
                        anchors.centerIn: parent
                        text: I18n.tr("В эфире")
                        color: Theme.colors.onDanger
                    }
                }
                Icon { visible: row.modelData.silenced; objectName: row.modelData.key + "-silenced"; name: "volume-x"; size: 14; color: Theme.colors.textMuted }
            }

            // What follows the pointer while the person is dragged: their name in a small box.
            Rectangle {
                id: ghost
                objectName: "voice-drag-preview"
                parent: row.Window.contentItem
                visible: drag.active
                width: ghostText.implicitWidth + 20
                height: ghostText.implicitHeight + 8
                radius: 10
                color: Theme.colors.raised
                border.width: 1
                border.color: Theme.colors.line
                Drag.active: drag.active
                Drag.keys: ["DraggedPerson"]
                Drag.hotSpot.x: 10
                Drag.hotSpot.y: height / 2
                Label {
                    id: ghostText
                    role: TextRole.Caption
                    anchors.centerIn: parent
                    text: row.modelData.name
                    color: Theme.colors.text
                }
            }
        }
    }

    Label {
        objectName: "voice-more-" + people.channel
        visible: people.more !== ""
        leftPadding: 32
        role: TextRole.Caption
        color: Theme.colors.textMuted
        text: people.more
    }
}
