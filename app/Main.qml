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
        color: Theme.colors.window

        Column {
            anchors.centerIn: parent
            spacing: 16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                radius: 48
                color: Theme.colors.accent

                Picture {
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    source: "wemb/bird.svg"
                    fill: Picture.Contain
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.title
                textFormat: Text.PlainText
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(2)
                font.weight: Font.DemiBold
            }
        }
    }
}
