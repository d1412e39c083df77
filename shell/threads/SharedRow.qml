import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// A file, voice message or link of the shared column: its card and, under it, the day it was sent. A
// link row opens its address on a click.
Rectangle {
    id: row
    required property Shell shell
    required property var plan
    readonly property bool link: plan.link
    objectName: (link ? "shared-link-" : "shared-row-") + plan.id
    height: stack.height + 12
    radius: 10
    color: area.containsMouse ? Theme.colors.faintTint : "transparent"
    Accessible.role: link ? Accessible.Link : Accessible.StaticText
    Accessible.name: link ? plan.label : plan.title

    Column {
        id: stack
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 4
        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                width: 36
                height: 36
                radius: row.plan.voice ? 18 : 8
                color: row.plan.line ? "transparent" : Theme.colors.tintStrong
                visible: !row.plan.line
                Icon {
                    anchors.centerIn: parent
                    name: row.plan.voice ? "mic" : row.link ? "link" : "file"
                    size: 16
                    color: Theme.colors.link
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (row.plan.line ? 0 : 44)
                Label {
                    role: TextRole.Caption
                    width: parent.width
                    text: row.plan.title
                    elide: Text.ElideRight
                    color: row.plan.line ? Theme.colors.link : Theme.colors.text
                }
                Label {
                    role: TextRole.Fine
                    width: parent.width
                    visible: row.plan.detail !== ""
                    text: row.plan.detail
                    elide: Text.ElideRight
                }
            }
        }
        Label {
            role: TextRole.Fine
            text: row.plan.day
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: row.link ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                maker.createObject(row, { shell: row.shell, message: row.plan.id }).openAt(row, mouse.x, mouse.y)
            else if (row.link)
                ThreadsOf.of(row.shell).open_shared_link(row.plan.url)
        }
    }
    Component {
        id: maker
        InChat {}
    }
}
