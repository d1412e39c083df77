import QtQuick
import Wemb.Ui

// An icon button of the chat list's heading (`iconName`, `hint` for its tooltip).
PushButton {
    style: ButtonStyle.Icon
    size: 28
    corner: 8
    hoverColor: Theme.colors.tint
}
