import QtQuick
import Wemb.Ui

// A submenu of the sidebar's menus; `iconName` is the icon of the entry that opens it.
ContextMenu {
    property string iconName
}
