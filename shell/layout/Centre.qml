import QtQuick
import Wemb.Ui
import Wemb.Shell

// The centre column: the call bar while a call is folded, then the place the shell shows, fading in
// when the place changes.
Rectangle {
    id: centre
    objectName: "centre"
    required property Shell shell
    color: Theme.colors.panel

    Item {
        id: box
        anchors.fill: parent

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
        PlaceHolder { objectName: "voice-stage" }
    }
    Component {
        id: empty
        Item { objectName: "community-empty" }
    }
}
