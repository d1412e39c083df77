import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// The composer's emoji and sticker button with the panel's popover over it, made when it is first
// opened. The chat's composer and the thread column's each have one; the panel shows over the one it
// was opened from.
MarkButton {
    id: button
    required property QtObject view
    // The chat's id as text.
    required property string chat
    property bool inThread: false
    mark: "composer-sticker"
    label: I18n.tr("Эмодзи и стикеры")

    LaterPopup {
        wanted: button.visible && StickerPanel.of(button.view).open
                && StickerPanel.of(button.view).inThread === button.inThread
        owner: button
        popup: StickerPopover {
            anchorItem: button
            panel: button.visible ? StickerPanel.of(button.view) : null
            chat: button.chat
            inThread: button.inThread
        }
    }
}
