import QtQuick
import Wemb.Ui

// An initials tile in a person colour; with a picture, the picture covers it.
Rectangle {
    id: tile
    property string name
    // The person colour's index (0 to 6), which C++ gives from the id: a JavaScript number would round
    // an id above 2^53.
    property int personIndex: 0
    property real size: 40
    property var picture: null
    readonly property color personColor: Theme.personAt(personIndex)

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
            fill: Picture.Cover
            radius: tile.radius
            // The picture can go before the loader does: an image is never given "no value".
            Binding on image {
                when: tile.picture !== null && tile.picture !== undefined
                value: tile.picture
            }
        }
    }
}
