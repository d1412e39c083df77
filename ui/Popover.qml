import QtQuick
import Wemb.Ui
import QtQuick.Controls

// A floating card beside its anchor, kept inside the window.
Popup {
    id: popover
    property Item anchorItem
    property int side: Placement.Below
    parent: Overlay.overlay
    padding: 8
    // The controls take their colours from the theme, not from the platform.
    PopupColors { popup: popover }
    // No tooltip lies over it while it is open.
    Component.onCompleted: Popups.track(popover)
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    background: Floating {
        radius: 12
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function place() {
        if (!anchorItem || !parent)
            return
        const at = Placement.popover(anchorItem.mapToItem(null, 0, 0, anchorItem.width, anchorItem.height),
                                     Qt.size(width, height), Qt.size(parent.width, parent.height), side)
        x = at.x
        y = at.y
    }
    onAboutToShow: place()
    onWidthChanged: if (visible) place()
    onHeightChanged: if (visible) place()
}
