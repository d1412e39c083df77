import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui

// The scrolling body of a long form: its column grows up to `maximumHeight`, then scrolls.
Flickable {
    id: scroll
    property real maximumHeight: 520
    property alias spacing: column.spacing
    default property alias content: column.data
    Layout.fillWidth: true
    Layout.preferredHeight: Math.min(column.implicitHeight, maximumHeight)
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Controls.ScrollBar.vertical: Scroller {}

    ColumnLayout {
        id: column
        width: scroll.width
    }
}
