import QtQuick
import Wemb.Ui

// A section without a heading: a rounded card whose rows stack in a column.
Rectangle {
    default property alias rows: body.data
    height: body.height
    radius: 16
    clip: true
    color: Theme.colors.tint
    Column {
        id: body
        width: parent.width
    }
}
