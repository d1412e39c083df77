import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The failure of a community form's last save; takes no room while there is none.
Text {
    required property string refusal
    visible: refusal !== ""
    Layout.fillWidth: true
    text: refusal
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.colors.danger
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
}
