import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stories

// The story viewer over the window: the 9:16 card with the story's picture (or its note), the progress
// of each story, the author and the story's age, the caption or the video line, the tap zones back and
// on, and the close button. Left, right and space step; each story moves on after 6 seconds.
Rectangle {
    id: viewer
    objectName: "story-viewer"
    required property Shell shell
    readonly property StoryState stories: StoryViews.of(shell)
    readonly property var plan: stories.plan(width, height, stories.revision + shell.revision)
    visible: plan.shown
    color: Theme.colors.backdrop
    KeyContext.name: "StoryViewer"
    focus: visible
    onVisibleChanged: if (visible) forceActiveFocus()
    // It is made when it first opens.
    Component.onCompleted: if (visible) forceActiveFocus()

    // Nothing below the viewer takes the pointer while it is open.
    MouseArea {
        anchors.fill: parent
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Rectangle {
        id: card
        objectName: "story"
        anchors.centerIn: parent
        width: viewer.plan.width
        height: viewer.plan.height
        radius: 16
        clip: true
        color: Theme.colors.background

        Picture {
            objectName: "story-picture"
            anchors.fill: parent
            visible: viewer.plan.body === StoryState.Picture
            image: viewer.plan.picture
            fill: Picture.Cover
            radius: 16
        }
        Label {
            objectName: "story-note"
            role: TextRole.OnMedia
            anchors.fill: parent
            anchors.margins: 24
            visible: viewer.plan.body === StoryState.Note
            text: viewer.plan.note
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        MouseArea {
            objectName: "story-back"
            anchors.left: parent.left
            width: parent.width * 0.33
            height: parent.height
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: I18n.tr("Предыдущая история")
            onClicked: viewer.stories.step(-1)
        }
        MouseArea {
            objectName: "story-on"
            anchors.right: parent.right
            width: parent.width * 0.67
            height: parent.height
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: I18n.tr("Следующая история")
            onClicked: viewer.stories.step(1)
        }

        // The top bar: the progress of each story and the author's line, over a darkening.
        Rectangle {
            width: parent.width
            height: topColumn.implicitHeight + 24
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.alpha(Theme.colors.backdrop, 0.6) }
                GradientStop { position: 1; color: "transparent" }
            }
            Column {
                id: topColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                Row {
                    objectName: "story-progress"
                    width: parent.width
                    spacing: 4
                    // capped: kAuthorStories, the stories of an author kept
                    Repeater {
                        model: viewer.plan.count
                        Rectangle {
                            required property int index
                            readonly property real modelData: viewer.stories.fill(index, viewer.stories.revision)
                            width: (topColumn.width - 4 * (viewer.plan.count - 1)) / viewer.plan.count
                            height: 3
                            radius: 1.5
                            color: Theme.alpha(Theme.colors.onMedia, 0.35)
                            Rectangle {
                                width: parent.width * modelData
                                height: parent.height
                                radius: 1.5
                                color: Theme.colors.onMedia
                            }
                        }
                    }
                }
                Row {
                    spacing: 10
                    Avatar {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 32
                        name: viewer.plan.name
                        personIndex: viewer.plan.userFace
                        picture: viewer.plan.face
                    }
                    Label {
                        objectName: "story-author"
                        role: TextRole.Name
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.role: Accessible.Heading
                        text: viewer.plan.name
                        color: Theme.colors.onMedia
                    }
                    Label {
                        objectName: "story-age"
                        role: TextRole.OnMedia
                        anchors.verticalCenter: parent.verticalCenter
                        text: viewer.plan.age
                        color: Theme.alpha(Theme.colors.onMedia, 0.75)
                    }
                }
            }
        }

        // The bottom bar: the video line and the caption, over a darkening from the bottom.
        Rectangle {
            visible: viewer.plan.bar
            anchors.bottom: parent.bottom
            width: parent.width
            height: bottomColumn.implicitHeight + 32 + 20
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Theme.alpha(Theme.colors.backdrop, 0.7) }
            }
            Column {
                id: bottomColumn
                x: 16
                y: 32
                width: parent.width - 32
                spacing: 6
                Row {
                    visible: viewer.plan.video
                    spacing: 6
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "video"; size: 14; color: Theme.colors.onMedia }
                    Label {
                        role: TextRole.OnMedia
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.tr("Видео — посмотрите его на телефоне")
                        color: Theme.alpha(Theme.colors.onMedia, 0.8)
                    }
                }
                Label {
                    objectName: "story-caption"
                    role: TextRole.Body
                    visible: viewer.plan.caption !== ""
                    width: parent.width
                    text: viewer.plan.caption
                    wrapMode: Text.Wrap
                    color: Theme.colors.onMedia
                }
            }
        }
    }

    Rectangle {
        objectName: "story-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        width: 44
        height: 44
        radius: 22
        color: "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Закрыть истории")
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        Hint { text: I18n.tr("Закрыть истории") }
        Icon { anchors.centerIn: parent; name: "x"; size: 20; color: Theme.colors.onMedia }
        MouseArea { anchors.fill: parent; onClicked: viewer.stories.close() }
    }
}
