import QtQuick
import Wemb.Ui

// A coloured icon badge for the start of a row.
Rectangle {
    property alias name: icon.name
    width: 28
    height: 28
    radius: 8

    Icon {
        id: icon
        anchors.centerIn: parent
        size: 17
        color: Theme.colors.onBadge
    }
}
