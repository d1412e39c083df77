import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The separator of the kit's menus: a hairline between groups of entries.
MenuSeparator {
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.colors.line
    }
}
