import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages

// The hover bar of a message: four quick reactions and the reply button; it fades in once.
Rectangle {
    id: bar
    required property MessageActions actions
    // The id as text: a JavaScript number rounds one above 2^53.
    required property string messageId
    objectName: "bar-" + messageId
    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Theme.colors.popover
    border.width: 1
    border.color: Theme.colors.border
    opacity: 0

    NumberAnimation on opacity {
        from: 0
        to: 1
        duration: Motion.duration(220)
        easing.type: Easing.OutQuint
        running: true
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2

        // fixed: the quick reactions
        Repeater {
            model: bar.actions.reactions
            delegate: BarButton {
                required property var modelData
                objectName: "react-" + bar.messageId + "-" + modelData.emoji
                hint: modelData.hint
                contentItem: Item {
                    EmojiPicture {
                        anchors.centerIn: parent
                        text: modelData.emoji
                        size: 18
                    }
                }
                onClicked: bar.actions.react_to(bar.messageId, modelData.emoji)
            }
        }
        BarButton {
            objectName: "reply-" + bar.messageId
            hint: I18n.tr("Ответить")
            iconName: "reply"
            onClicked: bar.actions.reply_to(bar.messageId)
        }
    }
}
