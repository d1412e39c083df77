import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// A section's overrides: «@все», the roles and the members that have one, each with its summary; the add
// menu offers the roles without one and a member found with the picker.
Dialog {
    id: dialog
    property GroupsState groups
    property OverridesState overrides
    objectName: "section-permissions"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        Label {
            objectName: "permissions-gone"
            visible: dialog.overrides.gone
            Layout.fillWidth: true
            text: I18n.tr("Канала больше нет")
            color: Theme.colors.textMuted
        }
        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            wrapMode: Text.Wrap
            visible: !dialog.overrides.gone
            text: dialog.overrides.title
        }
        PermissionNote {
            objectName: "permissions-follows"
            visible: dialog.overrides.follows !== ""
            text: dialog.overrides.follows
        }
        FieldLabel {
            visible: !dialog.overrides.gone
            text: I18n.tr("Роли и участники")
        }
        ListPage {
            names: "permission-targets-"
            visible: !dialog.overrides.gone
            maximumListHeight: 360
            model: dialog.overrides.rows
            delegate: OpenRow {
                required property var modelData
                objectName: modelData.id
                width: ListView.view.width
                title: modelData.name
                subtitle: modelData.summary
                label: modelData.label
                onClicked: dialog.overrides.open(modelData)
                Icon {
                    name: modelData.icon
                    size: 16
                    color: Theme.colors.textMuted
                }
            }
        }
        PushButton {
            id: add
            objectName: "permissions-add"
            visible: !dialog.overrides.gone
            text: I18n.tr("Добавить роль или участника")
            contentItem: Row {
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus"
                    size: 16
                    color: Theme.colors.text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: add.text
                    textFormat: Text.PlainText
                    font: add.font
                    color: Theme.colors.text
                }
            }
            onClicked: menu.openAt(add, 0, add.height)
        }
        PermissionNote {
            visible: !dialog.overrides.gone
            Layout.topMargin: 4
            text: I18n.tr("Права канала уточняют права ролей: сначала для «@все», затем для ролей и в конце — для отдельных людей.")
        }
        CloseFooter {
            visible: !dialog.overrides.gone
            Layout.topMargin: 8
            closeName: "permissions-close"
            onCloseClicked: dialog.overrides.close()
        }
    }

    ContextMenu {
        id: menu
        objectName: "permissions-add-menu"
        Instantiator {
            model: dialog.overrides.roles
            delegate: MenuEntry {
                required property var modelData
                objectName: "permissions-add-role-" + modelData.key
                text: modelData.name
                onTriggered: dialog.overrides.add_role(modelData)
            }
            onObjectAdded: (index, entry) => menu.insertItem(index, entry)
            onObjectRemoved: (index, entry) => menu.removeItem(entry)
        }
        MenuLine {
            visible: dialog.overrides.roles.length > 0
            height: visible ? implicitHeight : 0
        }
        MenuEntry {
            objectName: "permissions-add-member"
            text: I18n.tr("Участник…")
            iconName: "user"
            onTriggered: dialog.overrides.add_member()
        }
    }
}
