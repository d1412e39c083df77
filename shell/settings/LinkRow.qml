import QtQuick
import Wemb.Ui

// A settings row that opens something: the badge and title at the left, an optional muted text and an
// icon at the right, the whole row clickable.
Item {
    id: row
    property string title
    property Item leading: null
    property string value
    property string icon: "chevron-right"
    // The title in the danger or the accent colour (an action rather than a place).
    property bool danger: false
    property bool accent: false
    signal clicked()
    implicitHeight: frame.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? Theme.colors.tintStrong : "transparent"
    }
    RowFrame {
        id: frame
        anchors.fill: parent
        title: row.title
        titleColor: row.danger ? Theme.colors.danger : row.accent ? Theme.colors.accent : Theme.colors.text
        leading: row.leading
        Label {
            objectName: row.objectName + "-value"
            role: TextRole.Note
            visible: row.value !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: row.value
        }
        Icon {
            visible: row.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            size: 16
            color: Theme.colors.textMuted
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: row.clicked() }
}
