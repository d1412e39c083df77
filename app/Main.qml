import QtQuick
import Wemb.Ui

// The window's root: until a session view exists it shows a placeholder.
WindowRoot {
    id: root
    objectName: "root"
    property bool demo: false
    property string title

    Rectangle {
        objectName: "placeholder"
        anchors.fill: parent
        color: "#111419"

        Text {
            anchors.centerIn: parent
            text: root.title
            color: "#EEF1F6"
            font.pixelSize: 32
            font.weight: Font.DemiBold
        }
    }
}
