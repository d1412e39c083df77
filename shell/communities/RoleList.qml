import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The open community's roles, highest first and «@все» last; a row opens its editor, its arrows move it.
FormDialog {
    id: dialog
    property GroupsState groups
    property RoleList list
    objectName: "roles-dialog"
    title: I18n.tr("Роли")
    bodySpacing: 2

    PushButton {
        objectName: "role-new"
        visible: dialog.list.canCreate
        Layout.bottomMargin: 8
        text: I18n.tr("Новая роль")
        onClicked: dialog.list.create()
    }
    ListPage {
        names: "roles-"
        maximumListHeight: 360
        model: dialog.list.rows
        delegate: OpenRow {
            id: row
            required property var modelData
            objectName: "role-" + modelData.key
            width: ListView.view.width
            title: modelData.name
            subtitle: modelData.everyone ? I18n.tr("Права всех участников") : ""
            subtitleRole: TextRole.Small
            onClicked: dialog.list.open(modelData)
            Rectangle {
                width: 12
                height: 12
                radius: 6
                color: row.modelData.colour < 0 ? Theme.colors.textMuted : Theme.personAt(row.modelData.colour)
            }
            trailing: Item {
                objectName: "role-" + row.modelData.key + "-arrows"
                visible: row.modelData.arrows
                implicitWidth: arrows.width
                implicitHeight: arrows.height
                // A press inside the arrows stays with them.
                MouseArea { anchors.fill: parent }
                Row {
                    id: arrows
                    spacing: 2
                    ChatButton {
                        objectName: "role-" + row.modelData.key + "-up"
                        iconName: "arrow-up"
                        label: I18n.tr("Выше")
                        size: 28
                        iconSize: 16
                        active: row.modelData.up
                        opacity: active ? 1 : 0.35
                        onClicked: dialog.list.move(row.modelData, true)
                    }
                    ChatButton {
                        objectName: "role-" + row.modelData.key + "-down"
                        iconName: "arrow-down"
                        label: I18n.tr("Ниже")
                        size: 28
                        iconSize: 16
                        active: row.modelData.down
                        opacity: active ? 1 : 0.35
                        onClicked: dialog.list.move(row.modelData, false)
                    }
                }
            }
        }
    }
    Note {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: I18n.tr("Роль выше управляет теми, у кого роли ниже.")
    }
    CloseFooter {
        Layout.topMargin: 12
        closeName: "roles-close"
        onCloseClicked: dialog.list.close()
    }
}
