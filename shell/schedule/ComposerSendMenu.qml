import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// The send button's context menu: send without sound, send later (or remind, in the saved-messages
// chat). The composer opens it only when the shell offers an entry.
EntriesMenu {
    id: menu
    objectName: "composer-send-menu"
    required property Shell shell
    required property string chat
    entries: ScheduleViews.of(shell).send_menu(chat)
    once: true
    onChosen: (entry) => ScheduleViews.of(menu.shell).send_menu_chosen(entry.action, menu.chat)
}
