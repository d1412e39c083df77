import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Viewer
import Wemb.Shell.Threads

// A photo or video of the shared column: a 72-pixel tile with the photo, or the video mark and length. A
// click opens it full size; the right button opens its menu.
Rectangle {
    id: tile
    required property Shell shell
    required property SideView side
    required property var plan
    objectName: "shared-tile-" + plan.id
    width: 72
    height: 72
    radius: 6
    clip: true
    color: Theme.colors.faintTint

    Picture {
        anchors.fill: parent
        visible: tile.plan.photo !== ""
        image: tile.side.tile(tile.plan.photo, tile.side.revision)
        fill: Picture.Cover
        radius: 6
    }
    Column {
        anchors.centerIn: parent
        visible: tile.plan.photo === "" && tile.plan.video
        spacing: 2
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "video"
            size: 20
            color: Theme.colors.mutedText
        }
        Label {
            role: TextRole.Fine
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tile.plan.duration !== ""
            text: tile.plan.duration
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: tile.plan.video ? I18n.tr("Видео") : I18n.tr("Фото")
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: PhotoViewerOf.of(tile.shell).open_shared(tile.plan.id)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => maker.createObject(tile, { shell: tile.shell, message: tile.plan.id })
                                  .openAt(tile, point.position.x, point.position.y)
    }
    Component {
        id: maker
        InChat {}
    }
}
