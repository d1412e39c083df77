import QtQuick
import Wemb.Ui

// A row with a switch at its end.
RowFrame {
    id: row
    property alias checked: toggle.checked
    property alias toggle: toggle
    signal toggled(bool checked)

    Toggle {
        id: toggle
        objectName: row.objectName + "-switch"
        onToggled: row.toggled(checked)
    }
}
