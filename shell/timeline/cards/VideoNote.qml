import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Video
import Wemb.Shell.Timeline

// A video note: the 220 px circle that plays its silent loop while it is shown, or the note itself with
// sound, its progress ring and the time left once clicked; the play overlay (the spinner while it opens),
// and the plaque of its time with the muted icon of the loop and, for a note not yet played, the dot.
Rectangle {
    id: circle
    required property CardsView cards
    required property int index
    required property var plan
    objectName: "circle-" + plan.id
    width: 220
    height: 220
    radius: 110
    clip: true
    // Until frames are drawn the circle is a filled disc with an edge, so that it reads as one.
    color: Theme.colors.fill
    border.width: 1
    border.color: Theme.colors.line
    Accessible.role: Accessible.Button
    Accessible.name: watch.view.label

    ClipWatch {
        id: watch
        videos: VideoViews.of(circle.cards)
        key: circle.plan.key
        loop: !circle.plan.watched
        note: true
        total: circle.plan.total
        opening: circle.plan.spinner
        active: circle.visible
        revision: circle.cards.revision + VideoViews.of(circle.cards).revision
    }
    Picture {
        objectName: "circle-picture-" + circle.plan.id
        anchors.fill: parent
        visible: watch.view.picture
        image: watch.image
        fill: Picture.Cover
        circle: true
    }
    Rectangle {
        visible: watch.view.overlay
        anchors.centerIn: parent
        width: 48
        height: 48
        radius: 24
        color: Theme.colors.mediaShadeSoft
        Icon {
            anchors.centerIn: parent
            visible: !circle.plan.spinner
            name: "play"
            size: 22
            color: Theme.colors.onMedia
        }
        ClipSpinner {
            anchors.centerIn: parent
            visible: circle.plan.spinner
            size: 22
            color: Theme.colors.onMedia
        }
    }
    ClipRing {
        objectName: "circle-ring-" + circle.plan.id
        anchors.fill: parent
        visible: watch.view.ring
        progress: watch.view.progress
        color: Theme.colors.onMedia
    }
    // The plaque sits at the circle's lower left, inside its curve.
    Rectangle {
        x: 14 + 24
        y: parent.height - 14 - 14 - height
        width: plaque.implicitWidth + 16
        height: plaque.implicitHeight + 6
        radius: height / 2
        color: Theme.colors.mediaShadeSoft
        Row {
            id: plaque
            anchors.centerIn: parent
            spacing: 4
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: circle.plan.muted
                name: "volume-x"
                size: 12
                color: Theme.colors.onMedia
            }
            Tabular {
                objectName: "circle-time-" + circle.plan.id
                role: TextRole.OnMedia
                anchors.verticalCenter: parent.verticalCenter
                text: watch.view.time
            }
            Rectangle {
                objectName: "unplayed-" + circle.plan.id
                anchors.verticalCenter: parent.verticalCenter
                visible: circle.plan.dot
                width: 6
                height: 6
                radius: 3
                color: Theme.colors.link
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: circle.cards.play_clip(circle.index)
    }
}
