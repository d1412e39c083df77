import QtQuick
import Wemb.Ui

// The place of a built-in animated scene ("scene-" + name, "-dark" on a dark background). Until the
// scenes' player exists it shows the scene's still icon.
Item {
    id: scene
    property string name
    property real size: 112
    objectName: "scene-" + name + (Theme.light ? "" : "-dark")
    width: size
    height: size

    Rectangle {
        anchors.centerIn: parent
        width: scene.size * 0.75
        height: width
        radius: width / 2
        color: Theme.colors.tint
        Icon {
            anchors.centerIn: parent
            name: scene.name === "offline" ? "circle-x" : scene.name === "not-found" ? "search" : "message-circle"
            size: scene.size * 0.32
            color: Theme.colors.textMuted
        }
    }
}
