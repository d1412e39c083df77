import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Viewer

// The full-size photo viewer over the window: the picture on the backdrop, zoomed by the wheel or the
// zoom buttons and dragged while zoomed; over it the sender and time of its message and the buttons
// (forward, copy, save as, zoom, close), under it the caption. A click beside the picture closes it, as
// does a click on the picture while it is not zoomed; while it is open nothing below it takes the pointer.
Rectangle {
    id: viewer
    objectName: "viewer"
    required property Shell shell
    readonly property PhotoViewerState photos: PhotoViewerOf.of(shell)
    readonly property photoViewerPlan plan: photos.plan(shell.revision + photos.revision)
    color: Theme.colors.backdrop

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) viewer.shell.close_viewer() }
        onWheel: (wheel) => { wheel.accepted = true; viewer.photos.wheel(wheel.angleDelta.y) }
    }

    Item {
        id: photo
        objectName: "viewer-photo"
        anchors.fill: parent
        anchors.topMargin: 76
        anchors.leftMargin: 56
        anchors.rightMargin: 56
        anchors.bottomMargin: caption.visible ? caption.height + 32 : 56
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
            image: viewer.photos.shown(viewer.shell.revision + viewer.photos.revision, width, height)
            fill: Picture.Contain
            radius: viewer.plan.zoom > 1 ? 0 : 12
            visible: ready
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            cursorShape: viewer.plan.zoom > 1 ? (pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor)
                                              : Qt.PointingHandCursor
            onPressed: (mouse) => viewer.photos.press(mouse.x, mouse.y)
            onPositionChanged: (mouse) => viewer.photos.drag(mouse.x, mouse.y, width, height)
            onReleased: viewer.photos.release()
            onWheel: (wheel) => { wheel.accepted = true; viewer.photos.wheel(wheel.angleDelta.y) }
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

    // A round button on the backdrop; its press stays its own.
    component MediaButton: Pressable {
        id: button
        property string icon
        width: 44
        height: 44
        radius: 22
        taps: false
        color: Theme.alpha(Theme.colors.onMedia, hovered ? 0.22 : 0.12)
        border.width: 1
        border.color: Theme.alpha(Theme.colors.onMedia, 0.14)
        Hint { text: button.label }
        Icon { anchors.centerIn: parent; name: button.icon; size: 20; color: Theme.colors.onMedia }
        MouseArea { anchors.fill: parent; enabled: button.enabled; onClicked: button.clicked() }
    }

    Column {
        objectName: "viewer-sender"
        visible: viewer.plan.message
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.right: buttons.left
        anchors.rightMargin: 16
        anchors.verticalCenter: buttons.verticalCenter
        spacing: 2
        Label {
            objectName: "viewer-sender-name"
            role: TextRole.Strong
            width: parent.width
            elide: Text.ElideRight
            text: viewer.plan.sender
            color: Theme.colors.onMedia
        }
        Label {
            objectName: "viewer-when"
            role: TextRole.OnMedia
            width: parent.width
            elide: Text.ElideRight
            text: viewer.plan.when
            color: Theme.alpha(Theme.colors.onMedia, 0.7)
        }
    }

    Row {
        id: buttons
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8

        MediaButton {
            objectName: "viewer-forward"
            visible: viewer.plan.forward
            icon: "forward"
            label: I18n.tr("Переслать")
            onClicked: viewer.photos.forward()
        }
        MediaButton {
            objectName: "viewer-copy"
            visible: viewer.plan.copy
            icon: "copy"
            label: I18n.tr("Копировать изображение")
            onClicked: viewer.photos.copy()
        }
        MediaButton {
            objectName: "viewer-save"
            visible: viewer.plan.save
            icon: "download"
            label: I18n.tr("Сохранить как…")
            onClicked: viewer.photos.save()
        }
        // The zoom: out, the size, in; the size also returns to the fitted one.
        Rectangle {
            width: zoomRow.width + 8
            height: 44
            radius: 22
            visible: picture.ready
            color: Theme.alpha(Theme.colors.onMedia, 0.12)
            border.width: 1
            border.color: Theme.alpha(Theme.colors.onMedia, 0.14)
            // Clicks between the zoom's buttons are its own too.
            MouseArea { anchors.fill: parent }
            Row {
                id: zoomRow
                anchors.centerIn: parent
                MediaButton {
                    objectName: "viewer-zoom-out"
                    width: 36
                    height: 36
                    radius: 18
                    color: hovered && enabled ? Theme.alpha(Theme.colors.onMedia, 0.14) : "transparent"
                    border.width: 0
                    opacity: enabled ? 1 : 0.4
                    enabled: viewer.plan.zoomOut
                    icon: "zoom-out"
                    label: I18n.tr("Уменьшить")
                    onClicked: viewer.photos.zoom_out()
                }
                // A fixed cell, so that the buttons beside the size keep their place as it changes.
                Item {
                    width: 56
                    height: 36
                    Tabular {
                        objectName: "viewer-zoom"
                        role: TextRole.OnMedia
                        anchors.centerIn: parent
                        text: viewer.plan.zoomLabel
                        color: Theme.colors.onMedia
                    }
                }
                MediaButton {
                    objectName: "viewer-zoom-in"
                    width: 36
                    height: 36
                    radius: 18
                    color: hovered && enabled ? Theme.alpha(Theme.colors.onMedia, 0.14) : "transparent"
                    border.width: 0
                    opacity: enabled ? 1 : 0.4
                    enabled: viewer.plan.zoomIn
                    icon: "zoom-in"
                    label: I18n.tr("Увеличить")
                    onClicked: viewer.photos.zoom_in()
                }
            }
        }
        MediaButton {
            objectName: "viewer-close"
            icon: "x"
            label: I18n.tr("Закрыть")
            onClicked: viewer.shell.close_viewer()
        }
    }

    Label {
        id: caption
        objectName: "viewer-caption"
        visible: text !== ""
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 112, Theme.rem(40))
        role: TextRole.Body
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        text: viewer.plan.caption
        color: Theme.colors.onMedia
    }
}
