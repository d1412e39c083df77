import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A tinted card of right switches, one row a right; `toggled` reports the right's bit and the new value.
// `dims` greys the rows that cannot change (unless `busy` holds them all).
Rectangle {
    id: card
    property var switches: []
    property bool dims: false
    property bool busy: false
    signal toggled(int bit, bool on)
    Layout.fillWidth: true
    implicitHeight: rights.implicitHeight
    radius: 16
    color: Theme.colors.tint

    Column {
        id: rights
        width: parent.width
        // fixed: the rights of a member
        Repeater {
            model: card.switches
            RowFrame {
                required property var modelData
                width: rights.width
                title: modelData.label
                opacity: !card.dims || modelData.enabled || card.busy ? 1 : 0.5
                Toggle {
                    objectName: modelData.id
                    checked: modelData.on
                    enabled: modelData.enabled
                    onToggled: card.toggled(modelData.bit, checked)
                }
            }
        }
    }
}
