import QtQuick
import Wemb.Ui

// A service message: a centred pill of muted text on the faint tint, its emoji from the pack.
Item {
    id: service
    objectName: "service-line"
    property string text
    implicitHeight: pill.height + 8
    height: implicitHeight

    Rectangle {
        id: pill
        y: 4
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real most: (service.width - 32) * 0.8
        width: Math.min(label.implicitWidth, most - 24) + 24
        height: label.height + 8
        radius: 10
        color: Theme.colors.faintTint

        EmojiText {
            id: label
            x: 12
            y: 4
            width: Math.min(implicitWidth, pill.most - 24)
            height: implicitHeight
            source: service.text
            color: Theme.colors.mutedText
            font: Theme.textFont(TextRole.Detail)
        }
    }
}
