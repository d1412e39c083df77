import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages
import Wemb.Shell.Callbar

// The bar of a folded call at the top of the centre: the peer, the call's status and two round buttons.
// A click on the bar unfolds the call; the buttons act without unfolding it.
Rectangle {
    id: bar
    objectName: "call-bar"
    required property Shell shell
    readonly property var look: CallBarOf.of(shell).layer
    height: 32
    color: Theme.colors.accent
    Accessible.role: Accessible.Button
    Accessible.name: look.barLabel

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: CallBarOf.of(bar.shell).call_bar_clicked()
    }

    Row {
        anchors.centerIn: parent
        spacing: 8
        Icon { anchors.verticalCenter: parent.verticalCenter; name: "phone"; size: 14; color: Theme.colors.onAccent }
        EmojiText {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bar.width - 160)
            height: implicitHeight
            source: bar.look.barText
            color: Theme.colors.onAccent
            font: Theme.textFont(TextRole.Compact)
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        BarButton {
            objectName: "call-bar-mic"
            label: bar.look.micLabel
            icon: bar.look.micIcon
            onClicked: CallBarOf.of(bar.shell).call_bar_microphone()
        }
        BarButton {
            objectName: "call-bar-end"
            label: bar.look.endLabel
            icon: "phone-off"
            onClicked: CallBarOf.of(bar.shell).call_bar_end()
        }
    }

    component BarButton: Rectangle {
        id: button
        required property string label
        required property string icon
        signal clicked()
        width: 24
        height: 24
        radius: 12
        color: Theme.alpha(Theme.colors.onAccent, hover.hovered ? 0.24 : 0.14)
        Accessible.role: Accessible.Button
        Accessible.name: label
        Icon { anchors.centerIn: parent; name: button.icon; size: 14; color: Theme.colors.onAccent }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        Hint { text: button.label }
        // Takes the click so that it does not reach the bar.
        MouseArea { anchors.fill: parent; onClicked: button.clicked() }
    }
}
