import QtQuick
import Wemb.Ui

// A small text button of the side columns (follow, retry, more, tabs); `selected` draws it filled.
Pressable {
    id: button
    property string text
    property bool selected: false
    property color ink: selected ? Theme.colors.text : Theme.colors.mutedText
    width: caption.implicitWidth + 20
    height: caption.implicitHeight + 8
    radius: 10
    ringGap: 2
    label: text
    color: selected ? Theme.colors.tintStrong : hovered ? Theme.colors.controlHover : "transparent"

    Label {
        id: caption
        role: TextRole.Heading
        anchors.centerIn: parent
        text: button.text
        color: button.ink
    }
}
