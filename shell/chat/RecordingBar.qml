import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The composer card's row while a voice message is recorded for its chat: the cancel button, the
// recording dot, the time, the newest 48 levels packed to the right and the send button.
Row {
    id: row
    objectName: "recording-bar"
    required property VoiceState voice
    readonly property recordingPlan plan: voice.bar(voice.revision)
    spacing: 12
    height: Math.max(40, implicitHeight)

    ChatButton {
        objectName: "record-cancel"
        anchors.verticalCenter: parent.verticalCenter
        label: I18n.tr("Отменить запись")
        iconName: "trash"
        onClicked: row.voice.cancel_recording()
    }
    Rectangle {
        objectName: "record-dot"
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: Theme.colors.danger
    }
    Tabular {
        objectName: "record-time"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(40, implicitWidth)
        text: row.plan.time
    }
    Item {
        objectName: "record-levels"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.width - 32 - 8 - 40 - 32 - 4 * row.spacing)
        height: 24
        clip: true
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            // fixed: the recording's level bars
            Repeater {
                model: row.plan.heights
                Rectangle {
                    required property var modelData
                    anchors.verticalCenter: parent.verticalCenter
                    width: 2
                    height: modelData
                    radius: 1
                    color: Theme.colors.accent
                }
            }
        }
    }
    Rectangle {
        objectName: "record-send"
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 16
        color: Theme.colors.accent
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Отправить голосовое сообщение")
        Icon {
            anchors.centerIn: parent
            name: "arrow-up"
            size: 18
            color: Theme.colors.onAccent
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.voice.finish_recording()
        }
        Hint { text: I18n.tr("Отправить голосовое сообщение") }
    }
}
