import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The list dialogs' footer: "Закрыть" closes the topmost dialog only.
CloseFooter {
    id: footer
    property GroupsState groups
    property string closeId: "group-admin-close"
    closeName: footer.closeId
    onCloseClicked: footer.groups.close_dialog()
}
