import QtQuick
import QtQuick.Controls
import Wemb.Ui

// A small round button of a message's hover bar: its content centred, a background while hovered.
AbstractButton {
    id: button
    property string hint
    implicitWidth: 26
    implicitHeight: 26
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: hint
    Hint { text: hint }
    background: Rectangle {
        radius: width / 2
        color: button.hovered ? Theme.colors.controlHover : "transparent"
    }
}
