import QtQuick
import Wemb.Ui
import Wemb.Shell

// The window's content: the title bar, then the sign-in or, once signed in, the shell.
Rectangle {
    id: root
    objectName: "app"
    required property var app
    color: Theme.colors.window

    Rectangle {
        id: titleBar
        objectName: "title-bar"
        width: parent.width
        height: 36
        color: Theme.colors.window
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 8
            Picture {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: "wemb/bird.svg"
                tint: Theme.colors.link
                fill: Picture.Contain
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Wemb"
                textFormat: Text.PlainText
                color: Theme.colors.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
                font.weight: Font.Medium
            }
        }
    }

    Item {
        id: body
        objectName: "body"
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        // The sign-in exists only while it shows: a start into the chats never builds it.
        Loader {
            anchors.fill: parent
            active: root.app.shell === null
            sourceComponent: Component {
                EntryView { entry: root.app.entry }
            }
        }
        // The main window shell, or the signed-in placeholder where the shell is not made. One binding
        // chooses, so that no view is ever made for the other kind of shell on the way.
        Loader {
            anchors.fill: parent
            sourceComponent: root.app.shell === null ? null
                             : root.app.shell.composer !== undefined ? shellView : placeholderView
        }
        Component {
            id: shellView
            ShellView { shell: root.app.shell }
        }
        Component {
            id: placeholderView
            PlaceholderView { shell: root.app.shell }
        }
    }
}
