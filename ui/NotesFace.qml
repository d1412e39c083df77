import QtQuick
import Wemb.Ui

// The face of the personal notes chat.
Rectangle {
    id: face
    property real size: 40
    width: size
    height: size
    radius: size / 2
    color: Theme.colors.accent

    Icon {
        anchors.centerIn: parent
        name: "notes"
        size: 0.55 * face.size
        color: Theme.colors.onAccent
    }
}
