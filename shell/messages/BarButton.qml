import QtQuick
import Wemb.Ui

// A small round button of a message's hover bar (`iconName`, or content of its own), a background while
// hovered.
PushButton {
    style: ButtonStyle.Icon
    size: 26
    focusPolicy: Qt.NoFocus
}
