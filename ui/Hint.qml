import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's tooltip for its parent: put it inside the element with the text to show. The text is always
// plain, so a peer's name or a file name never renders as markup nor loads a picture.
Item {
    id: hint
    property string text
    anchors.fill: parent
    // A press on the item puts its tooltip away until the pointer leaves it: what the click opened (a
    // column, a panel) is what the user looks at now. A menu or dialog the press opened hides the tooltip
    // by itself; once it has gone the tooltip shows again as it did before.
    property bool pressed: false
    property bool coveredSincePress: false
    readonly property bool covered: pressed && Popups.covers(hint, Popups.revision)
    onCoveredChanged: if (covered) coveredSincePress = true

    HoverHandler {
        id: hover
        onHoveredChanged: if (!hovered) hint.pressed = false
    }
    // Passive: the press still reaches the item's own handlers.
    PointHandler {
        onActiveChanged: {
            if (active) {
                hint.pressed = true
                hint.coveredSincePress = false
            }
        }
    }

    // Made on the first hover: most hinted buttons are never hovered.
    LaterPopup {
        wanted: hover.hovered
        owner: hint
        popup: ToolTip {
            id: tip
            objectName: "hint"
            parent: hint
            // Hidden while a menu, popover or dialog lies above the hinted item, and after a press on it.
            visible: hover.hovered && (!hint.pressed || hint.coveredSincePress) && hint.text !== "" && !Popups.covers(hint, Popups.revision)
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
