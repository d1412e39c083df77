import QtQuick
import Wemb.Ui

// A small icon button of the link rows, with its tooltip.
Rectangle {
    id: button
    property string icon
    property string tip
    signal clicked()
    implicitWidth: Theme.rem(1.75)
    implicitHeight: Theme.rem(1.75)
    radius: 8
    color: hover.hovered ? Theme.colors.controlHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: tip
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.clicked() }
    Icon { anchors.centerIn: parent; name: button.icon; size: 16; color: Theme.colors.textSecondary }
    Hint { text: button.tip }
}
