import QtQuick
import Wemb.Ui

// The header along the top of a side column, with a hairline under it unless `ruled` is off.
Item {
    id: header
    property bool ruled: true
    width: parent.width
    height: Theme.rem(3.5)

    EdgeLine {
        visible: header.ruled
        z: 1
    }
}
