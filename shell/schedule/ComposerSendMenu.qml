import QtQuick
import QtQuick.Controls
import QtQml.Models
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// The send button's context menu: send without sound, send later (or remind, in the saved-messages
// chat). The composer opens it only when the shell offers an entry.
ContextMenu {
    id: menu
    objectName: "composer-send-menu"
    required property Shell shell
    required property var chat
    property var entries: ScheduleViews.of(shell).send_menu(chat)
    onClosed: destroy()

    Instantiator {
        model: menu.entries
        delegate: MenuEntry {
            required property var modelData
            objectName: "send-menu-" + modelData.action
            text: modelData.text
            iconName: modelData.icon || ""
            onTriggered: ScheduleViews.of(menu.shell).send_menu_chosen(modelData.action, menu.chat)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
