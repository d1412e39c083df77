import QtQuick
import Wemb.Ui
import Wemb.Shell

// A video note: the 220 px circle with its play overlay (the spinner while it opens) and the plaque of
// its time, the muted icon of the silent preview and, for a note not yet played, the link-coloured dot.
Rectangle {
    id: circle
    required property CardsView cards
    required property int index
    required property var plan
    objectName: "circle-" + plan.id
    width: 220
    height: 220
    radius: 110
    // Until frames are drawn the circle is a filled disc with an edge, so that it reads as one.
    color: Theme.colors.fill
    border.width: 1
    border.color: Theme.colors.line
    Accessible.role: Accessible.Button
    Accessible.name: plan.label

    Rectangle {
        visible: circle.plan.overlay
        anchors.centerIn: parent
        width: 48
        height: 48
        radius: 24
        color: Qt.rgba(0, 0, 0, 0.45)
        Icon {
            anchors.centerIn: parent
            name: circle.plan.spinner ? "loader-circle" : "play"
            size: 22
            color: Theme.colors.onMedia
        }
    }
    // The plaque sits under the play button on the circle's axis, inside its curve.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 28 - height
        width: plaque.implicitWidth + 12
        height: plaque.implicitHeight + 4
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.45)
        Row {
            id: plaque
            anchors.centerIn: parent
            spacing: 4
            Tabular {
                anchors.verticalCenter: parent.verticalCenter
                text: circle.plan.time
                color: Theme.colors.onMedia
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.rem(0.75) })
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: circle.plan.muted
                name: "volume-x"
                size: 12
                color: Theme.colors.onMedia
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
