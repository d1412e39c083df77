import QtQuick
import Wemb.Ui

// One tab of the folder strip.
Item {
    id: tab
    property var info
    signal clicked()
    signal menuAsked(real x, real y)
    objectName: info.id
    implicitWidth: label.implicitWidth + 20
    height: Theme.rem(2)
    Accessible.role: Accessible.PageTab
    Accessible.name: info.label

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: tab.info.selected ? Theme.colors.tintStrong : (hover.hovered ? Theme.colors.tint : "transparent")
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tab.clicked() }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => tab.menuAsked(point.position.x, point.position.y)
    }
    Label {
        id: label
        role: TextRole.Heading
        anchors.centerIn: parent
        text: tab.info.label
        color: tab.info.selected ? Theme.colors.text : Theme.colors.textSecondary
    }
}
