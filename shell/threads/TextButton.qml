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

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: button.ink
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.8125)
        font.weight: Font.Medium
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.enabled) button.clicked()
    }
}
