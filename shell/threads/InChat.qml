import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// The right-click menu of a shared item: "Показать в чате" shows its message in the chat.
ContextMenu {
    id: menu
    objectName: "in-chat-menu"
    required property Shell shell
    required property var message
    onClosed: destroy()
    MenuItem {
        objectName: "in-chat"
        text: I18n.tr("Показать в чате")
        icon.source: "image://wemb/icons/message-square.svg"
        icon.color: Theme.colors.text
        onTriggered: menu.shell.show_in_chat(menu.message)
    }
}
