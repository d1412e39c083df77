import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Video

// The full-window video viewer: the playing picture (a spinner while the clip is prepared, the failure
// note when it does not play), the control bar with the play button, the times and the seek slider, and
// the close button. A click on the backdrop closes it; space and the arrows play, pause and jump 5 s.
Rectangle {
    id: viewer
    objectName: "video-viewer"
    required property Shell shell
    readonly property VideoState videos: VideoViews.of(shell)
    readonly property var plan: videos.viewer(shell.revision)
    readonly property var view: watch.view
    visible: plan.shown
    color: Theme.colors.backdrop

    ClipWatch {
        id: watch
        videos: viewer.videos
        key: viewer.plan.key
        active: viewer.visible
        revision: viewer.shell.revision + viewer.videos.revision
    }
    ViewerKeys {
        videos: viewer.videos
        active: viewer.visible && !viewer.plan.loading
    }
    OneShot {
        target: viewer
        property: "opacity"
        from: 0.4
        to: 1
        length: 220
        key: viewer.visible ? viewer.plan.key : ""
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: viewer.videos.close()
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Item {
        objectName: "video-picture"
        anchors.fill: parent
        anchors.topMargin: 56
        anchors.leftMargin: 56
        anchors.rightMargin: 56
        anchors.bottomMargin: 96

        Picture {
            id: picture
            anchors.fill: parent
            image: watch.image
            fill: Picture.Contain
            radius: 12
            visible: viewer.view.picture
        }
        // Clicks on the picture toggle; the margins around it belong to the backdrop.
        MouseArea {
            objectName: "video-toggle"
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height * viewer.view.aspect)
            height: Math.min(parent.height, parent.width / viewer.view.aspect)
            enabled: viewer.view.state && !viewer.view.failed
            cursorShape: Qt.PointingHandCursor
            onClicked: viewer.videos.toggle()
        }
        ClipSpinner {
            anchors.centerIn: parent
            visible: !viewer.view.state && !viewer.view.failed
            size: 32
            color: Theme.colors.onMedia
        }
        Column {
            objectName: "video-failed"
            anchors.centerIn: parent
            visible: viewer.view.failed
            spacing: 12
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "circle-alert"
                size: 32
                color: Theme.colors.onMedia
            }
            Label {
                role: TextRole.Body
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr("Не удалось воспроизвести видео")
                color: Theme.colors.onMedia
            }
            Label {
                role: TextRole.OnMedia
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.tr("Сохраните его и откройте в другой программе.")
                color: Theme.alpha(Theme.colors.onMedia, 0.7)
            }
        }
    }

    Item {
        objectName: "video-controls"
        visible: !viewer.view.failed
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        height: bar.height

        // The bar's row: clicks beside the bar do nothing either.
        MouseArea { anchors.fill: parent }

        Rectangle {
            id: bar
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 640)
            height: 44 + 12
            radius: height / 2
            color: Theme.alpha(Theme.colors.onMedia, 0.12)
            border.width: 1
            border.color: Theme.alpha(Theme.colors.onMedia, 0.14)

            Rectangle {
                id: play
                objectName: "video-play"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 22
                color: playHover.hovered ? Theme.alpha(Theme.colors.onMedia, 0.14) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: viewer.view.playLabel
                HoverHandler { id: playHover; cursorShape: Qt.PointingHandCursor }
                Hint { text: viewer.view.playLabel }
                Icon { anchors.centerIn: parent; name: viewer.view.playIcon; size: 20; color: Theme.colors.onMedia }
                MouseArea { anchors.fill: parent; onClicked: viewer.videos.toggle() }
            }
            Tabular {
                id: position
                objectName: "video-position"
                role: TextRole.OnMedia
                anchors.left: play.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: viewer.view.position
            }
            VideoSlider {
                id: slider
                anchors.left: position.right
                anchors.leftMargin: 12
                anchors.right: duration.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                videos: viewer.videos
                fraction: viewer.view.fraction
            }
            Tabular {
                id: duration
                objectName: "video-duration"
                role: TextRole.OnMedia
                anchors.right: parent.right
                anchors.rightMargin: 8 + 12
                anchors.verticalCenter: parent.verticalCenter
                text: viewer.view.duration
            }
        }
    }

    Rectangle {
        objectName: "video-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 44
        height: 44
        radius: 22
        color: Theme.alpha(Theme.colors.onMedia, closeHover.hovered ? 0.22 : 0.12)
        border.width: 1
        border.color: Theme.alpha(Theme.colors.onMedia, 0.14)
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Закрыть")

        HoverHandler { id: closeHover; cursorShape: Qt.PointingHandCursor }
        Hint { text: I18n.tr("Закрыть") }
        Icon { anchors.centerIn: parent; name: "x"; size: 20; color: Theme.colors.onMedia }
        MouseArea { anchors.fill: parent; onClicked: viewer.videos.close() }
    }
}
