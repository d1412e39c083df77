import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Rail

// One face of the rail: the indicator bar at the rail's edge, the tile (a circle that squares its
// corners while selected or hovered) and the badge of unread mentions.
Pressable {
    id: item
    required property Shell shell
    required property var face
    objectName: face.key
    width: 72
    height: 48
    label: face.title
    ringed: false
    onHoveredChanged: RailViews.of(item.shell).hovered(item.face.key, hovered)

    SpringValue {
        id: bar
        target: item.face.indicator
        stiffness: item.face.barStiffness
        damping: item.face.barDamping
        threshold: 0.001
    }
    SpringValue {
        id: shape
        target: item.face.shaped ? 1 : 0
        stiffness: item.face.shapeStiffness
        damping: item.face.shapeDamping
        threshold: 0.001
    }

    Item {
        x: 0
        y: 0
        width: 4
        height: 48
        Rectangle {
            objectName: item.face.key + "-marker"
            anchors.verticalCenter: parent.verticalCenter
            x: -4
            width: 8
            height: Math.max(bar.value, 0)
            radius: 4
            color: Theme.colors.text
        }
    }

    Item {
        id: tile
        objectName: item.face.key + "-tile"
        readonly property real t: Math.max(0, Math.min(1, shape.value))
        anchors.horizontalCenter: parent.horizontalCenter
        width: 48
        height: 48

        FocusRing {
            shown: item.activeFocus
            corner: 24 - 8 * tile.t
        }

        // The home face: the logo on a tinted tile.
        Rectangle {
            visible: item.face.id === undefined
            anchors.fill: parent
            radius: 24 - 8 * tile.t
            color: Qt.tint(Theme.colors.control, Theme.alpha(Theme.colors.accent, tile.t))
            Picture {
                anchors.centerIn: parent
                width: 26
                height: 26
                source: "icons/bird.svg"
                fill: Picture.Contain
                tint: Qt.tint(Theme.colors.text, Theme.alpha(Theme.colors.onAccent, tile.t))
            }
        }

        // A community face: its initials tile, its picture over it once loaded.
        Tile {
            visible: item.face.id !== undefined
            anchors.fill: parent
            size: 48
            radius: 24 - 8 * tile.t
            name: item.face.name !== undefined ? item.face.name : ""
            personIndex: item.face.colorFace ?? 0
            picture: item.face.picture !== undefined ? item.face.picture : null
        }

        Rectangle {
            objectName: item.face.key + "-badge"
            visible: item.face.badge !== ""
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: -4
            anchors.bottomMargin: -4
            height: 20
            width: Math.max(20, count.implicitWidth + 10 + 4)
            radius: 10
            color: Theme.colors.danger
            border.width: 2
            border.color: Theme.colors.background

            Label {
                id: count
                role: TextRole.Tag
                anchors.centerIn: parent
                text: item.face.badge
                color: Theme.colors.onDanger
            }
        }
    }

    Hint { text: item.face.tooltip }
}
