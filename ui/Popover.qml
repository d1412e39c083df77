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
