import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// The right-click menu of a library or favourite sticker: it goes into the favourites or out of them.
ContextMenu {
    id: menu
    objectName: "sticker-favorite-menu"
    property StickerPanelState panel: null
    property string sticker
    property bool favorite: false
    parent: Controls.Overlay.overlay
    onClosed: destroy()

    MenuEntry {
        objectName: "sticker-favorite"
        text: menu.favorite ? I18n.tr("Убрать из избранного") : I18n.tr("В избранное")
        iconName: menu.favorite ? "star-off" : "star"
        onTriggered: menu.panel.toggle_favorite(menu.sticker, menu.favorite)
    }
}
