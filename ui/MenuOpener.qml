import QtQuick
import Wemb.Ui

// Opens a menu of entries at a point of an item: `menu` is made anew for each opening (an EntriesMenu
// that goes once closed), under `owner`, with `properties` besides its entries; no entries, no menu.
QtObject {
    id: opener
    property Component menu
    property Item owner
    property var properties: ({})
    // True when there were entries to show.
    function open(entries, item, x, y) {
        if (!entries || entries.length === 0)
            return false
        const made = opener.menu.createObject(opener.owner, Object.assign({ entries: entries }, opener.properties))
        made.openAt(item, x, y)
        return true
    }
}
