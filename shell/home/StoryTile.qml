import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// A story author: the face in its ring and the first word of the name, highlighted while there are
// unseen stories.
Item {
    id: tile
    property HomeState home
    required property var model
    required property int index
    signal clicked()
    objectName: "story-author-" + model.userId
    width: 72
    height: 84
    Accessible.role: Accessible.Button
    Accessible.name: model.label

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tile.clicked() }

    Rectangle {
        id: ring
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        width: 60
        height: 60
        radius: 30
        color: "transparent"
        border.width: 2
        border.color: tile.model.unseen ? Theme.colors.accent : Theme.colors.lineStrong
        Avatar {
            anchors.centerIn: parent
            size: 52
            name: tile.model.name
            personIndex: tile.model.face
            picture: { tile.home.revision; return tile.home.picture(tile.model.photo) }
        }
    }
    Label {
        role: tile.model.unseen ? TextRole.Tag : TextRole.Fine
        anchors.top: ring.bottom
        anchors.topMargin: 4
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: tile.model.caption
        elide: Text.ElideRight
        maximumLineCount: 1
        color: tile.model.unseen ? Theme.colors.accent : Theme.colors.textSecondary
    }
}
