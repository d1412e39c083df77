import QtQuick
import Wemb.Ui

// One choice of a settings page: its note, when it has one, over the segmented options.
Column {
    id: choice
    property string note
    property alias prefix: options.prefix
    property alias options: options.options
    property alias current: options.current
    signal picked(var value)
    spacing: 8

    Note { visible: choice.note !== ""; text: choice.note }
    Segmented {
        id: options
        onPicked: value => choice.picked(value)
    }
}
