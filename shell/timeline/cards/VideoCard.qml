import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Video
import Wemb.Shell.Timeline

// A video: its preview picture (the surface colour until there is one), the play button or the spinner
// while the clip opens, and the plaque of its length and size. It opens in the video viewer. A clip that
// did not play says so under the button, which then tries again.
Rectangle {
    id: card
    required property CardsView cards
    required property int index
    required property var plan
    objectName: "video-" + plan.id
    // The widest the bubble lets it be: a narrower chat scales the box down whole rather than cut it.
    property real most: plan.width
    implicitWidth: Math.min(plan.width, most)
    implicitHeight: plan.width > 0 ? plan.height * implicitWidth / plan.width : plan.height
    radius: 10
    clip: true
    color: Theme.colors.surface
    Accessible.role: Accessible.Button
    Accessible.name: plan.label

    Picture {
        anchors.fill: parent
        image: card.plan.image
        fill: Picture.Cover
        radius: 10
    }
    Rectangle {
        id: badge
        anchors.centerIn: parent
        width: 52
        height: 52
        radius: 26
        color: Theme.colors.mediaShadeSoft
        Icon {
            objectName: "video-icon-" + card.plan.id
            anchors.centerIn: parent
            visible: !card.plan.spinner
            name: card.plan.icon
            size: 24
            color: Theme.colors.onMedia
        }
        ClipSpinner {
            anchors.centerIn: parent
            visible: card.plan.spinner
            size: 24
            color: Theme.colors.onMedia
        }
    }
    Rectangle {
        visible: card.plan.plaque !== ""
        x: 8
        y: 8
        width: plaque.implicitWidth + 16
        height: plaque.implicitHeight + 6
        radius: height / 2
        color: Theme.colors.mediaShadeSoft
        Tabular {
            id: plaque
            role: TextRole.OnMedia
            anchors.centerIn: parent
            text: card.plan.plaque
        }
    }
    Rectangle {
        visible: card.plan.failure !== ""
        anchors.top: badge.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: failure.width + 16
        height: failure.height + 6
        radius: 9
        color: Theme.colors.mediaShadeSoft
        Label {
            id: failure
            objectName: "video-failed-" + card.plan.id
            role: TextRole.OnMedia
            anchors.centerIn: parent
            width: Math.min(implicitWidth, card.width - 32)
            text: card.plan.failure
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.cards.play_clip(card.index)
    }
}
