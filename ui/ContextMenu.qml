import QtQuick
import Wemb.Ui
import QtQuick.Controls

// A context menu that opens at the pointer and stays inside the window.
Menu {
    id: menu
    parent: Overlay.overlay

    // Opens at the point (x, y) of `item`.
    function openAt(item, px, py) {
        const at = item.mapToItem(null, px, py)
        const place = Placement.menu(at, Qt.size(implicitWidth, implicitHeight),
                                     Qt.size(parent.width, parent.height))
        popup(place.x, place.y)
    }
}
