import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// The voice room's stage: the header with the room's name and two view switches, the large videos, and
// the grid of the other screens, the offers to watch one and the people, in cells the C++ side sizes
// from the tile area it measured; beside it the room's chat while that switch is on.
Item {
    id: beside
    required property Shell shell
    // The chat column shown beside the stage; the layout that places the stage names its file.
    property url chatFile
    readonly property VoiceRooms rooms: RoomDoor.of(shell)
    readonly property var plan: rooms.stage

    Rectangle {
        id: stage
        objectName: "voice-stage"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: beside.plan.chat ? parent.width - 380 : parent.width
        color: Theme.colors.background

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Icon { name: beside.plan.icon; size: 18; color: Theme.colors.textSecondary }
                EmojiText {
                    objectName: "stage-title"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: implicitHeight
                    elide: true
                    source: beside.plan.title
                    color: Theme.colors.text
                    font: Theme.textFont(TextRole.Title)
                }
                Item {
                    objectName: "stage-quiet"
                    implicitWidth: 32
                    implicitHeight: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: beside.plan.quietLabel
                    Hint { text: beside.plan.quietLabel }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: beside.plan.quiet || quietHover.hovered ? Theme.colors.tintStrong : "transparent"
                    }
                    HoverHandler { id: quietHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: beside.rooms.toggle_quiet() }
                    Icon { anchors.centerIn: parent; name: "video"; size: 16; color: Theme.colors.textSecondary }
                }
                Item {
                    objectName: "stage-chat"
                    implicitWidth: chatRow.implicitWidth + 20
                    implicitHeight: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: beside.plan.chatLabel
                    Hint { text: beside.plan.chatLabel }
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: beside.plan.chat || chatHover.hovered ? Theme.colors.tintStrong : "transparent"
                    }
                    HoverHandler { id: chatHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: beside.rooms.toggle_chat() }
                    Row {
                        id: chatRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "message-square"
                            size: 16
                            color: Theme.colors.textSecondary
                        }
                        Label {
                            role: TextRole.Body
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.tr("Чат")
                        }
                    }
                }
            }

            // By count: the tiles stay while the room's videos change, only their pictures are drawn anew.
            // capped: kStageLarge, the other screens are tiles of the strip
            Repeater {
                model: beside.plan.large.length
                delegate: Rectangle {
                    id: large
                    required property int index
                    readonly property var modelData: beside.plan.large[index]
                    objectName: modelData.id
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 0
                    Layout.minimumHeight: 0
                    radius: 12
                    clip: true
                    color: Theme.colors.media
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    VideoPicture {
                        anchors.fill: parent
                        image: beside.rooms.picture(large.modelData.track, beside.rooms.frames)
                        fill: Picture.Contain
                        StreamView.stream: large.modelData.stream
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: (point) => beside.rooms.press_tile(large.modelData.track, point.tapCount) }
                    StageCaption { x: 10; anchors.bottom: parent.bottom; anchors.bottomMargin: 10; width: Math.min(320, implicitWidth); text: large.modelData.name }
                    Rectangle {
                        objectName: "stop-" + large.modelData.track
                        visible: large.modelData.stop
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 10
                        width: stopRow.implicitWidth + 20
                        height: 32
                        radius: 16
                        color: stopHover.hovered ? Theme.colors.mediaShadeHover : Theme.colors.mediaShade
                        Accessible.role: Accessible.Button
                        Accessible.name: large.modelData.stopText
                        HoverHandler { id: stopHover; cursorShape: Qt.PointingHandCursor }
                        // Its own tap: the large tile's focus stays as it is.
                        TapHandler {
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            grabPermissions: PointerHandler.TakeOverForbidden
                            onTapped: beside.rooms.stop_tile(large.modelData.identity, large.modelData.stopOwn)
                        }
                        Row {
                            id: stopRow
                            anchors.centerIn: parent
                            spacing: 6
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: large.modelData.stopOwn ? "monitor-up" : "eye-off"
                                size: 14
                                color: Theme.colors.onMedia
                            }
                            Label {
                                role: TextRole.OnMedia
                                anchors.verticalCenter: parent.verticalCenter
                                text: large.modelData.stopText
                            }
                        }
                    }
                }
            }

            Item {
                id: area
                objectName: "stage-tiles"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 0
                Layout.minimumHeight: 0
                onWidthChanged: Qt.callLater(area.report)
                onHeightChanged: Qt.callLater(area.report)
                Component.onCompleted: Qt.callLater(area.report)
                function report() { beside.rooms.measured(area.width, area.height) }

                Flow {
                    id: flow
                    readonly property real cellWidth: beside.plan.cellWidth
                    readonly property real cellHeight: beside.plan.cellHeight
                    readonly property int perLine: Math.max(1, Math.floor((area.width + 12) / (cellWidth + 12)))
                    readonly property int count: beside.plan.grid.length
                    readonly property int lines: Math.ceil(count / perLine)
                    width: Math.min(area.width, Math.min(count, perLine) * (cellWidth + 12) - 12)
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(0, (area.height - (lines * (cellHeight + 12) - 12 + (note.visible ? note.height + 12 : 0))) / 2)
                    spacing: 12
                    // capped: kStageTiles, the people past it are counted in the note
                    Repeater {
                        model: flow.count
                        delegate: StageCell {
                            required property int index
                            modelData: beside.plan.grid[index]
                            width: flow.cellWidth
                            height: flow.cellHeight
                            rooms: beside.rooms
                        }
                    }
                }
                Label {
                    id: note
                    objectName: "stage-note"
                    role: TextRole.Secondary
                    visible: beside.plan.note !== ""
                    anchors.top: flow.bottom
                    anchors.topMargin: 12
                    width: area.width
                    topPadding: 24
                    bottomPadding: 24
                    horizontalAlignment: Text.AlignHCenter
                    text: beside.plan.note
                }
            }
        }
    }

    Rectangle {
        visible: beside.plan.chat
        anchors.left: stage.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.line
    }
    Loader {
        active: beside.plan.chat
        anchors.left: stage.right
        anchors.leftMargin: 1
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        function show() {
            if (active && beside.chatFile.toString() !== "")
                setSource(beside.chatFile, { shell: beside.shell, conversation: beside.shell.centreId })
        }
        onActiveChanged: show()
        onLoaded: item.conversation = Qt.binding(() => beside.shell.centreId)
        Component.onCompleted: show()
    }
}
