import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// A friend online now: the face with the online dot and the first word of the name.
Item {
    id: tile
    property HomeState home
    required property var model
    readonly property string key: model.key
    signal clicked()
    objectName: "here-" + key
    width: 72
    height: 80
    Accessible.role: Accessible.Button
    Accessible.name: model.name

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tile.clicked() }

    Item {
        id: face
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        width: 52
        height: 52
        Avatar {
            size: 52
            name: tile.model.name
            personIndex: tile.model.face
            picture: { tile.home.revision; return tile.home.picture(tile.model.photo) }
        }
        OnlineDot {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            size: 14
        }
    }
    Label {
        role: TextRole.Small
        anchors.top: face.bottom
        anchors.topMargin: 6
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: tile.model.word
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.colors.text
    }
}
