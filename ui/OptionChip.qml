import QtQuick
import Wemb.Ui

// An option chip: selected ones take the accent tint; the caller handles the click. Tab reaches it and
// rings it, Enter or Space picks it.
Pressable {
    id: chip
    property bool selected: false

    implicitWidth: text.implicitWidth + 24
    implicitHeight: Theme.rem(2)
    radius: height / 2
    ringGap: 2
    border.width: 1
    border.color: selected ? Theme.alpha(Theme.colors.link, 0.55) : "transparent"
    color: selected ? Theme.colors.accentTint : hovered ? Theme.colors.controlHover : Theme.colors.control
    Accessible.checkable: true
    Accessible.checked: selected

    Label {
        id: text
        role: TextRole.Heading
        anchors.centerIn: parent
        text: chip.label
        color: chip.selected ? Theme.colors.link : chip.hovered ? Theme.colors.text : Theme.colors.textSecondary
    }
}
