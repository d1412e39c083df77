import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's push button, in one of the confirmation styles: "plain", "primary", "danger" or "outline" (a
// danger outline); `busy` shows its loading state.
Button {
    id: button
    property string style: "plain"
    property bool busy: false
    implicitHeight: Theme.rem(2.25)
    leftPadding: 14
    rightPadding: 14
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    font.weight: Font.Medium
    Accessible.name: text
    contentItem: Text {
        text: button.busy ? "…" : button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: button.font
        color: button.style === "primary" ? Theme.colors.onAccent
             : button.style === "danger" ? Theme.colors.onDanger
             : button.style === "outline" ? Theme.colors.danger
             : Theme.colors.text
    }
    background: Rectangle {
        radius: 8
        opacity: button.enabled ? 1 : 0.4
        color: button.style === "primary" ? Theme.colors.accent
             : button.style === "danger" ? Theme.colors.danger
             : button.style === "outline" ? "transparent"
             : (button.hovered ? Theme.colors.controlHover : Theme.colors.control)
        border.width: button.style === "outline" ? 1 : 0
        border.color: Theme.colors.danger
    }
}
