import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// The list dialogs' footer: "Закрыть" closes the topmost dialog only.
RowLayout {
    id: footer
    property GroupsState groups
    Layout.fillWidth: true
    Item { Layout.fillWidth: true }
    PushButton {
        objectName: "group-admin-close"
        text: I18n.tr("Закрыть")
        onClicked: footer.groups.close_dialog()
    }
}
