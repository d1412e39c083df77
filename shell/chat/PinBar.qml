import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The pinned-message bar under the header: the pin the cursor shows, a click jumps to it and moves on to
// the next; the unpin button asks first.
Rectangle {
    id: bar
    objectName: "pin-bar"
    required property PinBarState view
    required property string chat
    readonly property pinPlan plan: view.pin(chat, view.revision)
    visible: plan.shown
    height: visible ? 28 + 12 + 1 : 0
    color: mouse.containsMouse ? Theme.colors.tint : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: plan.label

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.view.pin_clicked(bar.chat)
    }
    Rectangle {
        id: stripe
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 2
        height: 28
        radius: 1
        color: Theme.colors.accent
    }
    Column {
        anchors.left: stripe.right
        anchors.leftMargin: 10
        anchors.right: unpin.visible ? unpin.left : parent.right
        anchors.rightMargin: unpin.visible ? 10 : 16
        anchors.verticalCenter: parent.verticalCenter
        Label {
            role: TextRole.Tag
            width: parent.width
            text: bar.plan.title
            elide: Text.ElideRight
            color: Theme.colors.accent
        }
        Label {
            objectName: "pin-preview"
            role: TextRole.Compact
            width: parent.width
            text: bar.plan.preview
            elide: Text.ElideRight
        }
    }
    ChatButton {
        id: unpin
        objectName: "unpin"
        visible: bar.plan.unpin
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        label: I18n.tr("Открепить")
        iconName: "x"
        iconSize: 16
        onClicked: bar.view.unpin(bar.chat)
    }
    EdgeLine {}
}
