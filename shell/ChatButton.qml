import QtQuick
import Wemb.Ui

// A small round icon button of the chat column: its label (accessible name and tooltip) and icon.
PushButton {
    property string label
    // Without a click the button shows no pointer and takes no press.
    property bool active: true
    style: ButtonStyle.Icon
    enabled: active
    hint: label
    iconSize: 18
    iconColor: Theme.colors.textMuted
}
