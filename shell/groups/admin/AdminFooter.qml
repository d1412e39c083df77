import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The list dialogs' footer: "Закрыть" closes the topmost dialog only.
FormFooter {
    id: footer
    property GroupsState groups
    property string closeId: "group-admin-close"
    PushButton {
        objectName: footer.closeId
        text: I18n.tr("Закрыть")
        onClicked: footer.groups.close_dialog()
    }
}
