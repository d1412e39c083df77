import QtQuick
import Wemb.Ui
import Wemb.Shell.Home

// The menu of a friend row: write, and remove in the danger style.
EntriesMenu {
    objectName: "friend-menu"
    property HomeState home
    property string key
    once: true
    onChosen: (entry) => home.chosen(entry.action, key)
}
