import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// A file, voice message or link of the shared column: its card, and at its end the day it was sent. A
// link row opens its address on a click, or on Enter once Tab came to it; a secondary click shows the
// item in the chat.
Pressable {
    id: row
    required property Shell shell
    required property var plan
    readonly property bool link: plan.link
    objectName: (link ? "shared-link-" : "shared-row-") + plan.id
    height: Math.max(texts.height, 36) + 12
    radius: 10
    clickable: link
    taps: false
    color: area.containsMouse ? Theme.colors.faintTint : "transparent"
    label: link ? plan.label : plan.title
    Accessible.role: link ? Accessible.Link : Accessible.StaticText
    onClicked: ThreadsOf.of(row.shell).open_shared_link(row.plan.url)

    Rectangle {
        id: mark
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: row.plan.voice ? 18 : 8
        color: Theme.colors.tintStrong
        visible: !row.plan.line
        Icon {
            anchors.centerIn: parent
            name: row.plan.voice ? "mic" : row.link ? "link" : "file"
            size: 16
            color: Theme.colors.link
        }
    }
    // The day stays on the row's line: under each icon it took a line of its own.
    Column {
        id: texts
        anchors.left: row.plan.line ? parent.left : mark.right
        anchors.leftMargin: row.plan.line ? 6 : 8
        anchors.right: day.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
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
    Label {
        id: day
        objectName: row.objectName + "-day"
        role: TextRole.Fine
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: row.plan.day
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
                row.clicked()
        }
    }
    Component {
        id: maker
        InChat {}
    }
}
