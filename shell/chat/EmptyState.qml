import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers
import Wemb.Shell.Chat

// A chat without messages yet: a card with a picture, a title and a line that fits the chat.
Item {
    id: empty
    objectName: "chat-empty"
    required property ChatState view
    required property string chat
    readonly property emptyPlan plan: view.empty(chat, view.revision)

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(360, parent.width - 48)
        height: card.implicitHeight + 48
        radius: 20
        color: Theme.colors.raised

        Column {
            id: card
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 8
            // The scene rests in a 140 px square and plays under the pointer; a chat without one shows
            // the line icon.
            Item {
                objectName: empty.plan.scene === "" ? "empty-hash" : "scene-" + empty.plan.scene + (Theme.light ? "" : "-dark")
                anchors.horizontalCenter: parent.horizontalCenter
                width: empty.plan.scene === "" ? 36 : 140
                height: width
                Icon {
                    visible: empty.plan.scene === ""
                    anchors.centerIn: parent
                    name: "hash"
                    size: 36
                    color: Theme.colors.textMuted
                }
                Lottie {
                    visible: empty.plan.scene !== ""
                    anchors.fill: parent
                    size: 140
                    key: "4"
                    hoverPlays: true
                    name: empty.plan.scene === "" ? "" : "scene-" + empty.plan.scene + (Theme.light ? "" : "-dark")
                }
            }
            Label {
                objectName: "empty-title"
                role: TextRole.Name
                width: parent.width
                topPadding: 4
                horizontalAlignment: Text.AlignHCenter
                text: empty.plan.title
                wrapMode: Text.Wrap
            }
            Label {
                role: TextRole.Caption
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: empty.plan.text
                wrapMode: Text.Wrap
            }
        }
    }
}
