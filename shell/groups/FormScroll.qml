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
    // Hairlines where the content goes on past an edge, so that a row cut there reads as scrolled.
    EdgeLine { parent: scroll; z: 1; atTop: true; visible: scroll.contentY > 0 }
    EdgeLine { parent: scroll; z: 1; visible: scroll.contentY + scroll.height < scroll.contentHeight - 0.5 }
}
