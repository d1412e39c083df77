import QtQuick
import Wemb.Ui
import QtQuick.Controls

// A context menu that opens at the pointer or beside what opened it and stays inside the window, as
// wide as its longest entry; its entries and submenus are the kit's.
Menu {
    id: menu
    // The controls take their colours from the theme, not from the platform.
    PopupColors { popup: menu }
    // No tooltip lies over it while it is open.
    Component.onCompleted: Popups.track(menu)
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    padding: 4
    width: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.max(Theme.rem(11), widest + leftPadding + rightPadding)
    }
    delegate: MenuEntry {}
    background: Floating {
        implicitWidth: 200
        implicitHeight: 40
        radius: 10
    }
    parent: Overlay.overlay

    // Makes an entry (or a separator) of `component` and appends it. It is made inside the menu's list:
    // an item made with the menu, which is no item, for its parent would be outside the scene.
    function addEntry(component, properties) {
        const entry = component.createObject(contentItem, properties || {})
        addItem(entry)
        return entry
    }

    // Opens at the point (x, y) of `item`.
    function openAt(item, px, py) {
        const at = item.mapToItem(null, px, py)
        const place = Placement.menu(at, Qt.size(width, implicitHeight),
                                     Qt.size(parent.width, parent.height))
        popup(place.x, place.y)
    }
}
