import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The search button of the chat and section headers: opens the in-chat search, or closes it when open.
ChatButton {
    id: search
    objectName: "chat-search"
    required property Shell shell
    required property ChatHeaderState view
    readonly property bool open: view.search_open(view.revision)
    label: view.search_label(view.revision)
    iconName: "search"
    iconColor: open ? Theme.colors.text : Theme.colors.textMuted
    onClicked: view.search_button(open)
}
