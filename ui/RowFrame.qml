import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A row of a section: an optional leading element, the title taking the room left, then the caller's
// control at the end. A row that takes no input shows its title and leading element faded.
Item {
    id: frame
    property string title
    property Item leading: null
    property color titleColor: Theme.colors.text
    default property alias control: trailing.data
    implicitHeight: Math.max(Theme.rem(3.25), layout.implicitHeight + 16)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12

        Item {
            visible: frame.leading !== null
            opacity: frame.enabled ? 1 : 0.4
            implicitWidth: frame.leading ? frame.leading.width : 0
            implicitHeight: frame.leading ? frame.leading.height : 0
            children: frame.leading ? [frame.leading] : []
        }
        Label {
            role: TextRole.Body
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: frame.title
            elide: Text.ElideRight
            color: frame.enabled ? frame.titleColor : Theme.colors.textMuted
        }
        Row {
            id: trailing
            spacing: 8
        }
    }
}
