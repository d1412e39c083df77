import QtQuick
import Wemb.Ui
import Wemb.Shell

// The centre column: the call bar while a call is folded, then the place the shell shows, fading in
// when the place changes.
Rectangle {
    id: centre
    objectName: "centre"
    required property Shell shell
    color: Theme.colors.surface

    CallBar {
        id: bar
        shell: centre.shell
        visible: centre.shell.callLayer.bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 32 : 0
    }

    Item {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom

        Item {
            id: pane
            objectName: "pane-" + centre.shell.fadeKey
            anchors.fill: parent
            opacity: 1

            OneShot {
                target: pane
                property: "opacity"
                from: 0.35
                to: 1
                length: 140
                key: centre.shell.fadeKey
            }

            Loader {
                anchors.fill: parent
                sourceComponent: {
                    switch (centre.shell.centre) {
                    case Shell.Home: return home
                    case Shell.Chat: return chat
                    case Shell.Stage: return stage
                    default: return empty
                    }
                }
            }
        }

        Pip {
            objectName: "voice-pip"
            visible: look.voicePip
            shell: centre.shell
            label: look.voiceLabel
            name: look.voiceName
            icon: "volume-2"
            picture: look.voicePicture
            onClicked: centre.shell.voice_pip_clicked()
        }
        Pip {
            objectName: "call-pip"
            visible: look.callPip
            shell: centre.shell
            label: look.callLabel
            name: look.callName
            icon: "phone"
            picture: look.callPicture
            onClicked: centre.shell.call_pip_clicked()
        }
        PipCorners {
            anchors.fill: parent
            visible: centre.shell.callLayer.corners
            shell: centre.shell
        }
    }

    Component {
        id: home
        Home { shell: centre.shell }
    }
    Component {
        id: chat
        ChatColumn { shell: centre.shell; conversation: centre.shell.centreId }
    }
    Component {
        id: stage
        Stage { shell: centre.shell }
    }
    Component {
        id: empty
        Item { objectName: "community-empty" }
    }
}
