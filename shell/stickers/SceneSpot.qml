import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// A built-in animated scene ("scene-" + name, "-dark" on a dark background), at rest until the pointer
// plays it; each place passes its own key, so the places keep a picture each.
Item {
    id: scene
    property string name
    property real size: 112
    property int key: 0
    objectName: "scene-" + name + (Theme.light ? "" : "-dark")
    width: size
    height: size

    Lottie {
        anchors.fill: parent
        size: scene.size
        key: String(scene.key)
        hoverPlays: true
        name: "scene-" + scene.name + (Theme.light ? "" : "-dark")
    }
}
