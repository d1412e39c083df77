import QtQuick
import Wemb.Ui

// A column's round icon button (its close control): the label is its tooltip and accessible name.
Pressable {
    id: button
    property string icon: "x"
    property real iconSize: 16
    property bool round: true
    width: 32
    height: 32
    radius: round ? width / 2 : 6
    ringGap: 2
    color: hovered ? Theme.colors.controlHover : "transparent"

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: Theme.colors.mutedText
    }
    Hint { text: button.label }
}
