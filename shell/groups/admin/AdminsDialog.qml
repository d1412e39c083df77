import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The group's owner and admins; the owner, or an admin who may appoint admins, adds one or opens the
// rights of an admin they may manage.
AdminDialog {
    id: dialog
    property GroupAdmins admins
    objectName: "admins-dialog"
    title: I18n.tr("Администраторы")
    bodySpacing: 2

    PushButton {
        objectName: "admin-add"
        visible: dialog.admins.state === LoadedList.Ready && dialog.admins.canAdd
        Layout.bottomMargin: 8
        text: I18n.tr("Добавить администратора")
        onClicked: dialog.admins.add()
    }
    ListPage {
        names: "admins-"
        list: dialog.admins
        maximumListHeight: 360
        model: dialog.admins.rows
        delegate: MemberRow {
            required property var modelData
            width: ListView.view.width
            person: modelData
            groups: dialog.groups
            onClicked: dialog.admins.open(modelData)
        }
    }
    Note {
        visible: dialog.admins.state === LoadedList.Ready
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: I18n.tr("Администраторы помогают управлять группой. Права назначенного администратора меняет владелец или тот, кто его назначил.")
    }
    AdminFooter { groups: dialog.groups; Layout.topMargin: 12 }
}
