import QtQuick
import Wemb.Ui

// One entry of the sidebar's menus: its icon and label (in the danger colour for a destructive entry),
// a check mark when it is checked.
MenuEntry {
    property var entry
    objectName: entry.id
    text: entry.label
    enabled: entry.enabled
    checkable: entry.checkable
    checked: entry.checked
    iconName: entry.icon || ""
    danger: entry.kind === "danger"
}
