import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers
import Wemb.Shell.Timeline

// A sticker: its picture or its built-in animation (a click opens its set), an empty box while the
// picture loads, or the box with its emoji when there is no picture.
Item {
    id: sticker
    required property CardsView cards
    required property int index
    required property var plan
    objectName: plan.opens ? "sticker-" + plan.id : ""
    width: plan.look === StickerPlan.Fallback ? 120 : 160
    height: width
    Accessible.role: plan.opens ? Accessible.Button : Accessible.Graphic
    Accessible.name: plan.label

    Lottie {
        visible: sticker.plan.animation !== ""
        anchors.fill: parent
        size: sticker.width
        key: sticker.plan.id
        name: sticker.plan.animation
    }
    Picture {
        anchors.fill: parent
        visible: sticker.plan.look === StickerPlan.Picture
        image: sticker.plan.image
        fill: Picture.Contain
    }
    MouseArea {
        anchors.fill: parent
        enabled: sticker.plan.opens
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: sticker.cards.open_sticker_set(sticker.index)
    }
    Rectangle {
        anchors.fill: parent
        visible: sticker.plan.look === StickerPlan.Fallback && sticker.plan.animation === ""
        radius: 14
        color: Theme.colors.incomingBubble
        Column {
            anchors.centerIn: parent
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: sticker.plan.emoji
                textFormat: Text.PlainText
                font.family: "Noto Color Emoji"
                font.pixelSize: Theme.rem(3)
            }
            Label {
                role: TextRole.Caption
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr("Стикер")
            }
        }
    }
}
