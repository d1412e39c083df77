import QtQuick
import Wemb.Ui

// A small text button of the side columns (follow, retry, more, tabs); `selected` draws it filled.
Rectangle {
    id: button
    property string text
    property bool selected: false
    property bool enabled: true
    property color ink: selected ? Theme.colors.text : Theme.colors.mutedText
    signal clicked()
    width: label.implicitWidth + 20
    height: label.implicitHeight + 8
    radius: 10
    color: selected ? Theme.colors.tintStrong : area.containsMouse ? Theme.colors.controlHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: text

    Label {
        id: label
        role: TextRole.Heading
        anchors.centerIn: parent
        text: button.text
        color: button.ink
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.enabled) button.clicked()
    }
}
