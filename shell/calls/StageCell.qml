import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// One cell of the stage's grid: another screen while a video is focused, an offer to watch a screen,
// or a person (their camera, or their face while they have none; lit while they speak).
Item {
    id: cell
    property var modelData
    required property VoiceRooms rooms
    readonly property bool person: modelData.kind === StageTile.Person
    readonly property bool offer: modelData.kind === StageTile.Offer
    readonly property bool video: modelData.track !== "" && !offer
    objectName: modelData.id
    Accessible.role: video ? Accessible.Button : Accessible.StaticText
    Accessible.name: modelData.label

    Rectangle {
        anchors.fill: parent
        radius: cell.person ? 16 : 12
        clip: true
        color: cell.person ? Theme.colors.raised : Theme.colors.media
        // Under a camera's picture, which covers it, nothing is painted at each frame.
        Rectangle {
            visible: cell.person && !cell.video
            anchors.fill: parent
            radius: parent.radius
            color: Theme.alpha(Theme.personAt(cell.modelData.colorFace), 0.1)
        }
        VideoPicture {
            objectName: cell.modelData.id + "-video"
            visible: cell.video
            anchors.fill: parent
            image: cell.rooms.picture(cell.modelData.track, cell.rooms.frames)
            fill: cell.person ? Picture.Cover : Picture.Contain
            radius: 10
            StreamView.stream: cell.modelData.stream
        }
        Column {
            visible: cell.person && !cell.video
            anchors.centerIn: parent
            spacing: 8
            Avatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 48
                name: cell.modelData.name
                personIndex: cell.modelData.colorFace
            }
            EmojiText {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(220, implicitWidth)
                elide: true
                source: cell.modelData.name
                color: Theme.colors.text
                font: Theme.textFont(TextRole.Compact)
            }
        }
        StageCaption {
            visible: cell.video
            x: cell.person ? 8 : 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: cell.person ? 8 : 10
            width: Math.min(cell.person ? 220 : 320, implicitWidth, cell.width - 16)
            text: cell.modelData.name
        }
        Column {
            visible: cell.offer
            anchors.centerIn: parent
            spacing: 10
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "monitor-up"; size: 14; color: Theme.colors.onMedia }
                EmojiText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(212, implicitWidth)
                    elide: true
                    source: cell.modelData.name
                    color: Theme.colors.onMedia
                    font: Theme.textFont(TextRole.OnMedia)
                }
            }
            Label {
                role: TextRole.Caption
                visible: cell.modelData.watching
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr("Подключение…")
                color: Theme.colors.onMediaSecondary
            }
            Rectangle {
                objectName: "watch-" + cell.modelData.identity
                visible: !cell.modelData.watching
                anchors.horizontalCenter: parent.horizontalCenter
                width: watchText.implicitWidth + 28
                height: 32
                radius: 8
                color: Theme.colors.accent
                Accessible.role: Accessible.Button
                Accessible.name: cell.modelData.watchLabel
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: cell.rooms.watch(cell.modelData.identity, true) }
                Label {
                    id: watchText
                    role: TextRole.Name
                    anchors.centerIn: parent
                    text: I18n.tr("Смотреть трансляцию")
                    color: Theme.colors.onAccent
                }
            }
        }
        // The speaking ring over everything.
        Rectangle {
            visible: cell.person && cell.modelData.speaking
            objectName: cell.modelData.id + "-ring"
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: cell.modelData.speaking ? Theme.colors.success : "transparent"
        }
    }
    HoverHandler { enabled: cell.video; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        enabled: cell.video
        onTapped: (point) => cell.rooms.press_tile(cell.modelData.track, point.tapCount)
    }
}
