import QtQuick
import Wemb.Ui

// A side column's status line while it lists nothing, and "try again" under it after a failed load.
// It sits in the column's own Column and keeps its spacing; hidden parts take no room.
Column {
    id: status
    property alias text: line.text
    property bool listing: false
    property bool failed: false
    property alias retryName: retry.objectName
    signal retry()
    width: parent.width
    spacing: parent.spacing

    StatusText {
        id: line
        width: parent.width
        visible: !status.listing
    }
    TextButton {
        id: retry
        anchors.horizontalCenter: parent.horizontalCenter
        visible: status.failed
        text: I18n.tr("Повторить")
        selected: true
        onClicked: status.retry()
    }
}
