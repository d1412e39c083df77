import QtQuick
import Wemb.Ui

// A hairline along the bottom edge of its parent (the top edge with `atTop`), in the line colour.
Rectangle {
    property bool atTop: false
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.top: atTop ? parent.top : undefined
    anchors.bottom: atTop ? undefined : parent.bottom
    height: 1
    color: Theme.colors.line
}
