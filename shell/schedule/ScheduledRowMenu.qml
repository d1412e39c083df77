import QtQuick
import Wemb.Ui
import Wemb.Shell.Schedule

// The actions on one planned message: send it now, change its time, delete it.
EntriesMenu {
    id: menu
    objectName: "scheduled-row-menu"
    required property ScheduledListing listing
    required property string message
    entries: listing.row_menu()
    once: true
    onChosen: (entry) => menu.listing.row_chosen(entry.action, menu.message)
}
