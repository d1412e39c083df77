import QtQuick
import Wemb.Ui
import Wemb.Shell

// A shell input for a search, the magnifier at its start.
Field {
    leftPadding: 34

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 14
        color: Theme.colors.textMuted
    }
}
