import QtQuick
import Wemb.Ui

// An initials tile in the person colour of its id; with a picture, the picture covers it.
Rectangle {
    id: tile
    property string name
    property double personId: 0
    property real size: 40
    property var picture: null
    readonly property color personColor: Theme.person(personId)

    width: size
    height: size
    color: Theme.alpha(personColor, 0.2)

    Text {
        anchors.centerIn: parent
        text: Theme.initials(tile.name)
        textFormat: Text.PlainText
        color: tile.personColor
        font.family: Theme.fontFamily
        font.weight: Font.Medium
        font.pixelSize: Theme.rem(0.025 * tile.size)
    }

    Loader {
        anchors.fill: parent
        active: tile.picture !== null && tile.picture !== undefined
        sourceComponent: Picture {
            image: tile.picture
            fill: Picture.Cover
            radius: tile.radius
        }
    }
}
