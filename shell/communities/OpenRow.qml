import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A row of a community list that opens what it names: the caller's lead mark, the name over its second
// line, the caller's controls, and a chevron. Hovered it fills; a click reports `clicked`.
HoverSurface {
    id: row
    property string title
    property string subtitle
    property int subtitleRole: TextRole.Caption
    default property alias lead: leading.data
    property alias trailing: controls.data
    label: title
    height: Theme.rem(3)

    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 8
        spacing: 10
        Item {
            id: leading
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                visible: row.subtitle !== ""
                Layout.fillWidth: true
                role: row.subtitleRole
                text: row.subtitle
                elide: Text.ElideRight
            }
        }
        Row { id: controls }
        Icon {
            name: "chevron-right"
            size: 14
            color: Theme.colors.textMuted
        }
    }
}
