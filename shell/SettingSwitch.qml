import QtQuick
import Wemb.Ui

// A switch row that always shows `value`: a click asks for the change and the switch follows the value
// again, so a refused change puts it back.
SwitchRow {
    id: row
    property bool value
    signal asked(bool on)
    checked: value
    onToggled: on => {
        row.asked(on)
        row.checked = Qt.binding(() => row.value)
    }
}
