import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A labelled row: the label above its value, and the caller's button at the end.
Item {
    id: line
    property string title
    property string value
    default property alias control: trailing.data
    implicitHeight: Math.max(texts.implicitHeight, trailing.implicitHeight) + 8

    RowLayout {
        anchors.fill: parent
        spacing: 12
        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: line.title
                role: TextRole.Caption
                elide: Text.ElideRight
            }
            Label {
                objectName: line.objectName + "-value"
                role: TextRole.Name
                Layout.fillWidth: true
                text: line.value
                elide: Text.ElideRight
            }
        }
        Row {
            id: trailing
            spacing: 8
        }
    }
}
