import QtQuick
import Wemb.Ui

// The window's toasts, newest at the bottom.
Column {
    id: list
    property alias model: repeater.model
    spacing: 8

    // capped: kMost, the toasts shown at once
    Repeater {
        id: repeater

        delegate: Rectangle {
            required property string text
            required property int key
            required property int kind
            objectName: "toast-" + key
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            width: Math.min(label.implicitWidth + 32, 480)
            height: label.implicitHeight + 20
            radius: 10
            color: kind === Toasts.Error ? Theme.colors.danger : Theme.colors.popover
            border.width: kind === Toasts.Warning ? 2 : 1
            border.color: kind === Toasts.Warning ? Theme.colors.warning : Theme.colors.edge
            opacity: 0.96

            Shadow { color: Theme.colors.shadow; radius: 10; blur: 24; offset: Qt.point(0, 8) }

            Label {
                id: label
                role: TextRole.Body
                anchors.centerIn: parent
                width: Math.min(implicitWidth, 448)
                text: parent.text
                wrapMode: Text.Wrap
                color: kind === Toasts.Error ? Theme.colors.onDanger : Theme.colors.text
            }
        }
    }
}
