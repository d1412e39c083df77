import QtQuick
import QtQuick.Controls
import Wemb.Ui

// A hover tooltip for its parent: put it inside the element with the text to show.
Item {
    id: hint
    property string text
    anchors.fill: parent

    HoverHandler { id: hover }

    ToolTip {
        visible: hover.hovered && hint.text !== ""
        delay: 500
        text: hint.text
    }
}
