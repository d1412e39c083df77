import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's tooltip for its parent: put it inside the element with the text to show. The text is always
// plain, so a peer's name or a file name never renders as markup nor loads a picture.
Item {
    id: hint
    property string text
    anchors.fill: parent

    HoverHandler { id: hover }

    // Made on the first hover: most hinted buttons are never hovered.
    LaterPopup {
        wanted: hover.hovered
        owner: hint
        popup: ToolTip {
            id: tip
            objectName: "hint"
            parent: hint
            // Hidden while a menu, popover or dialog lies above the hinted item.
            visible: hover.hovered && hint.text !== "" && !Popups.covers(hint, Popups.revision)
            delay: 500
            text: hint.text
            width: Math.min(implicitWidth, Theme.rem(20))
            topPadding: 5
            bottomPadding: 5
            leftPadding: 8
            rightPadding: 8
            enter: null
            exit: null
            contentItem: Text {
                text: tip.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textColor(TextRole.Compact)
                font: Theme.textFont(TextRole.Compact)
            }
            background: Floating {
                radius: 6
            }
        }
    }
}
