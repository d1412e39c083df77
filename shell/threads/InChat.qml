import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// The right-click menu of a shared item: "Показать в чате" shows its message in the chat.
ContextMenu {
    id: menu
    objectName: "in-chat-menu"
    required property Shell shell
    required property string message
    onClosed: destroy()
    MenuEntry {
        objectName: "in-chat"
        text: I18n.tr("Показать в чате")
        iconName: "message-square"
        onTriggered: ThreadsOf.of(menu.shell).show_in_chat(menu.message)
    }
}
