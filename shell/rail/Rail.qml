import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Communities
import Wemb.Shell.Rail

// The rail at the window's left edge: home, a separator, one face per community, the new-community
// tile. It scrolls when it is taller than the window; only the faces in sight are made.
ListView {
    id: rail
    objectName: "rail"
    required property Shell shell
    width: 72
    topMargin: 6
    bottomMargin: 12
    spacing: 8
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    model: rail.shell.store.spaces

    header: Column {
        width: rail.width
        spacing: 8
        bottomPadding: rail.count > 0 ? 8 : 0

        RailItem {
            face: { rail.shell.revision; return RailViews.of(rail.shell).home() }
            shell: rail.shell
            onClicked: rail.shell.go_home()
        }

        Rectangle {
            visible: rail.count > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 2
            radius: 1
            color: Theme.colors.border
        }
    }

    delegate: RailItem {
        required property int index
        face: { rail.shell.revision; return RailViews.of(rail.shell).face(index) }
        shell: rail.shell
        onClicked: rail.shell.open_community(face.id)
    }

    footer: Item {
        width: rail.width
        height: plus.height + 8

        Pressable {
            id: plus
            objectName: "new-community"
            y: 8
            width: rail.width
            height: 48
            label: I18n.tr("Создать сообщество")
            ringed: false
            onClicked: CommunityForms.ask_new_community(rail.shell)

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                radius: plus.hovered ? 16 : 24
                color: plus.hovered ? Theme.colors.accent : Theme.colors.control
                FocusRing {
                    shown: plus.activeFocus
                    corner: parent.radius
                }

                Icon {
                    anchors.centerIn: parent
                    name: "plus"
                    size: 22
                    color: plus.hovered ? Theme.colors.onAccent : Theme.colors.success
                }
            }
            Hint { text: plus.label }
        }
    }
}
