import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A list inside a dialog or page: as tall as its rows up to `maximumHeight`, then it scrolls.
ListView {
    property real maximumHeight: 240
    Layout.fillWidth: true
    Layout.preferredHeight: Math.min(contentHeight, maximumHeight)
    clip: true
    spacing: 2
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Scroller {}
}
