import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A switch line of the folder editor: its text, then the switch (named `switchName`).
RowLayout {
    id: line
    property alias text: title.text
    property alias checked: toggle.checked
    property alias switchName: toggle.objectName
    signal toggled(bool checked)
    Layout.fillWidth: true
    implicitHeight: Theme.rem(2.5)

    Label {
        id: title
        Layout.fillWidth: true
    }
    Toggle {
        id: toggle
        onToggled: line.toggled(checked)
    }
}
