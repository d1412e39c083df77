import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The people removed from the group and blocked from coming back; "Вернуть" lets one back.
AdminDialog {
    id: dialog
    property RemovedUsers removed
    objectName: "removed-dialog"
    title: I18n.tr("Удалённые пользователи")
    bodySpacing: 2

    ListPage {
        names: "removed-"
        list: dialog.removed
        emptyText: I18n.tr("Никто не удалён")
        maximumListHeight: 360
        model: dialog.removed.rows
        delegate: MemberRow {
            required property var modelData
            width: ListView.view.width
            person: modelData
            groups: dialog.groups
            PushButton {
                objectName: "unban-" + modelData.key
                implicitHeight: Theme.rem(1.75)
                text: I18n.tr("Вернуть")
                onClicked: dialog.removed.unban(modelData)
            }
        }
    }
    Note {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: I18n.tr("Удалённых администраторами нельзя снова добавить в группу, пока их не уберут из этого списка.")
    }
    AdminFooter { groups: dialog.groups; Layout.topMargin: 12 }
}
