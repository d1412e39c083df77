import QtQuick
import Wemb.Ui

// An option chip: selected ones take the accent tint; the caller handles the click.
Rectangle {
    id: chip
    property string label
    property bool selected: false
    signal clicked()

    implicitWidth: text.implicitWidth + 24
    implicitHeight: Theme.rem(2)
    radius: height / 2
    border.width: 1
    border.color: selected ? Theme.alpha(Theme.colors.link, 0.55) : "transparent"
    color: selected ? Theme.colors.accentTint : hover.hovered ? Theme.colors.controlHover : Theme.colors.control
    Accessible.role: Accessible.Button
    Accessible.name: label

    Label {
        id: text
        role: TextRole.Heading
        anchors.centerIn: parent
        text: chip.label
        color: chip.selected ? Theme.colors.link : hover.hovered ? Theme.colors.text : Theme.colors.textSecondary
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: chip.clicked() }
}
