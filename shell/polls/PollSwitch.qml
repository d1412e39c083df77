import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A switch row of the poll form: its label at the start, muted while the switch is disabled.
Item {
    id: row
    property string title
    property bool checked: false
    property bool available: true
    signal toggled(bool checked)
    implicitHeight: Theme.rem(3)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12
        Label {
            role: TextRole.Body
            Layout.fillWidth: true
            text: row.title
            elide: Text.ElideRight
            color: row.available ? Theme.colors.text : Theme.colors.textMuted
        }
        Toggle {
            objectName: row.objectName + "-switch"
            enabled: row.available
            checked: row.checked
            // The form decides: the switch shows its state again after the click.
            onToggled: {
                row.toggled(checked)
                checked = Qt.binding(() => row.checked)
            }
        }
    }
}
