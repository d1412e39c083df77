import QtQuick
import Wemb.Ui
import Wemb.Shell

// A privacy row with a choice: its title, the options and the hint of the selected one.
Column {
    id: row
    property string title
    property var plan
    signal picked(var value)
    padding: 12
    spacing: 8

    Label {
        width: row.width - 24
        text: row.title
        wrapMode: Text.Wrap
    }
    Segmented {
        prefix: row.objectName
        options: row.plan.options
        current: row.plan.selected >= 0 ? row.plan.options[row.plan.selected].value : undefined
        onPicked: value => row.picked(value)
    }
    Note {
        objectName: row.objectName + "-hint"
        width: row.width - 24
        text: row.plan.hint
    }
}
