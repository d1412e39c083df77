import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The chips of a term: the presets, then the own moment; the caller puts a heading above.
Flow {
    id: row
    property TermState term
    Layout.fillWidth: true
    spacing: 6
    // fixed: the terms offered
    Repeater {
        model: row.term ? row.term.chips : []
        OptionChip {
            required property var modelData
            required property int index
            objectName: modelData.id
            label: modelData.label
            selected: modelData.selected
            onClicked: row.term.pick(index)
        }
    }
}
