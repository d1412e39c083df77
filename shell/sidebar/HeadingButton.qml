import QtQuick
import QtQuick.Controls
import Wemb.Ui

// An icon button of the chat list's heading, with its tooltip.
Item {
    id: button
    property string icon
    property string tip
    signal clicked()
    implicitWidth: 28
    implicitHeight: 28
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Hint { text: tip }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? Theme.colors.tint : "transparent"
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.clicked() }
    Icon { anchors.centerIn: parent; name: button.icon; size: 16; color: Theme.colors.textSecondary }
}
