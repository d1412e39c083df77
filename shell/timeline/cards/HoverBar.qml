import QtQuick
import Wemb.Ui
import Wemb.Shell

// The bar beside a hovered message: four quick reactions and the reply button, fading in.
Floating {
    id: bar
    required property CardsView cards
    required property int index
    required property var plan
    required property double messageId
    objectName: "bar-" + messageId
    radius: 18
    width: buttons.implicitWidth + 4
    height: buttons.implicitHeight + 4
    opacity: 0
    Component.onCompleted: fade.start()
    NumberAnimation {
        id: fade
        target: bar
        property: "opacity"
        from: 0
        to: 1
        duration: Motion.duration(220)
        easing.type: Easing.OutQuint
    }

    Row {
        id: buttons
        anchors.centerIn: parent
        Repeater {
            model: bar.plan.quick
            Rectangle {
                required property var modelData
                objectName: modelData.name
                width: 26
                height: 26
                radius: 13
                color: hover.hovered ? Theme.colors.controlHover : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                HoverHandler { id: hover }
                EmojiPicture {
                    anchors.centerIn: parent
                    text: modelData.emoji
                    size: 20
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.cards.react(bar.index, modelData.emoji)
                }
                Hint { text: modelData.label }
            }
        }
        Rectangle {
            objectName: bar.plan.reply
            width: 26
            height: 26
            radius: 13
            color: replyHover.hovered ? Theme.colors.controlHover : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: bar.plan.replyLabel
            HoverHandler { id: replyHover }
            Icon {
                anchors.centerIn: parent
                name: "reply"
                size: 17
                color: Theme.colors.mutedText
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.cards.reply(bar.index)
            }
            Hint { text: bar.plan.replyLabel }
        }
    }
}
