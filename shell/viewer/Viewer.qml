import QtQuick
import Wemb.Ui
import Wemb.Shell

// The full-size photo viewer over the window: the picture on the backdrop, and the close button. A click
// anywhere closes it; while it is open nothing below it takes the pointer.
Rectangle {
    id: viewer
    objectName: "viewer"
    required property Shell shell
    color: Theme.colors.backdrop

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) viewer.shell.close_viewer() }
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Item {
        id: photo
        objectName: "viewer-photo"
        anchors.fill: parent
        anchors.margins: 56
        opacity: 1

        OneShot {
            target: photo
            property: "opacity"
            from: 0
            to: 1
            length: 220
            key: viewer.visible ? viewer.shell.viewerPhoto : ""
        }

        Picture {
            id: picture
            anchors.fill: parent
            image: viewer.shell.viewerPicture
            fill: Picture.Contain
            radius: 12
            visible: ready
        }
    }

    Spinner {
        objectName: "viewer-loading"
        anchors.centerIn: parent
        palette.dark: Theme.colors.onMedia
        visible: !picture.ready && !viewer.shell.viewerFailed
        running: visible
    }

    Label {
        objectName: "viewer-failed"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 112)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: viewer.shell.viewerFailed
        text: I18n.tr("Не удалось загрузить фото")
        color: Theme.colors.onMedia
    }

    Rectangle {
        objectName: "viewer-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 44
        height: 44
        radius: 22
        color: Theme.alpha(Theme.colors.onMedia, hover.hovered ? 0.22 : 0.12)
        border.width: 1
        border.color: Theme.alpha(Theme.colors.onMedia, 0.14)
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Закрыть")

        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        Hint { text: I18n.tr("Закрыть") }
        Icon { anchors.centerIn: parent; name: "x"; size: 20; color: Theme.colors.onMedia }
    }
}
