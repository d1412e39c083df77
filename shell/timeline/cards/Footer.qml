import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The way into a message's thread (in a text channel) or into a post's comments (in a feed).
Item {
    id: footer
    required property CardsView cards
    required property int index
    required property var plan
    property real most: 400
    readonly property bool thread: plan.kind === FooterPlan.Thread
    objectName: plan.name
    implicitWidth: Math.min(most, (thread ? 16 : 0) + 14 + 6 + words.implicitWidth
                                  + (badge.visible ? 6 + badge.width : 0) + (thread ? 0 : 6 + 14))
    implicitHeight: 4 + (thread ? 6 + 6 : 7) + Math.max(words.implicitHeight, 14)
    Accessible.role: Accessible.Button
    Accessible.name: plan.label

    Rectangle {
        y: 4
        width: parent.width
        height: parent.height - 4
        radius: 10
        visible: footer.thread
        color: Theme.colors.faintTint
    }
    Rectangle {
        y: 4
        width: parent.width
        height: 1
        visible: !footer.thread
        color: Theme.colors.border
    }
    Row {
        x: footer.thread ? 8 : 0
        y: footer.thread ? 10 : 11
        width: parent.width - x * 2
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: footer.thread ? "messages-square" : "message-circle"
            size: 14
            color: Theme.colors.link
        }
        Label {
            id: words
            role: TextRole.Caption
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 20 - (badge.visible ? badge.width + 6 : 0) - (footer.thread ? 0 : 20)
            text: footer.plan.text
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.colors.link
        }
        Rectangle {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            visible: footer.plan.unread !== ""
            width: count.implicitWidth + 12
            height: count.implicitHeight + 2
            radius: 10
            color: Theme.colors.accent
            Label {
                id: count
                role: TextRole.Small
                anchors.centerIn: parent
                text: footer.plan.unread
                color: Theme.colors.onAccent
            }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !footer.thread
            name: "chevron-right"
            size: 14
            color: Theme.colors.faint
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: footer.cards.open_footer(footer.index)
    }
}
