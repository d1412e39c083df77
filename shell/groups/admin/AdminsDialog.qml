import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The group's owner and admins; the owner, or an admin who may appoint admins, adds one or opens the
// rights of an admin they may manage.
Dialog {
    id: dialog
    property GroupsState groups
    property GroupAdmins admins
    objectName: "admins-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "admins-body"
        spacing: 2
        DialogTitle { text: I18n.tr("Администраторы") }
        Note {
            objectName: "admins-failed"
            visible: dialog.admins.state === "failed"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: dialog.admins.failure
        }
        Spinner {
            visible: dialog.admins.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
            Layout.bottomMargin: 32
        }
        PushButton {
            objectName: "admin-add"
            visible: dialog.admins.state === "list" && dialog.admins.canAdd
            Layout.bottomMargin: 8
            text: I18n.tr("Добавить администратора")
            onClicked: dialog.admins.add()
        }
        ListView {
            objectName: "admins-list"
            visible: dialog.admins.state === "list"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.admins.rows
            ScrollBar.vertical: Scroller {}
            delegate: PersonRow {
                required property var modelData
                width: ListView.view.width
                person: modelData
                groups: dialog.groups
                onClicked: dialog.admins.open(modelData.user)
            }
        }
        Note {
            visible: dialog.admins.state === "list"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: I18n.tr("Администраторы помогают управлять группой. Права назначенного администратора меняет владелец или тот, кто его назначил.")
        }
        AdminFooter { groups: dialog.groups; Layout.topMargin: 12 }
    }
}
