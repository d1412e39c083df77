import QtQuick
import Wemb.Ui

// One link of a list: its title or address, its status, and the caller's buttons at the end.
Rectangle {
    id: row
    required property var link
    property bool clickable: false
    signal clicked()
    objectName: "link-" + link.key
    implicitHeight: Math.max(Theme.rem(2.75), lines.implicitHeight + 12)
    radius: 10
    color: row.clickable && hover.hovered ? Theme.colors.controlHover : "transparent"
    Accessible.role: row.clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: row.link.line + ", " + row.link.status
    HoverHandler { id: hover; enabled: row.clickable; cursorShape: Qt.PointingHandCursor }
    TapHandler { enabled: row.clickable; onTapped: row.clicked() }
    Column {
        id: lines
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Label {
            width: parent.width
            text: row.link.line
            elide: Text.ElideRight
        }
        Label {
            role: TextRole.Caption
            width: parent.width
            text: row.link.status
            elide: Text.ElideRight
        }
    }
    default property alias trailingData: trailing.data
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
