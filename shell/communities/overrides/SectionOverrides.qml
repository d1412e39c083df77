import QtQuick
import QtQuick.Controls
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
        Text {
            objectName: "permissions-gone"
            visible: dialog.overrides.gone
            Layout.fillWidth: true
            text: I18n.tr("Канала больше нет")
            textFormat: Text.PlainText
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        DialogTitle {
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
        ListView {
            objectName: "permission-targets"
            visible: !dialog.overrides.gone
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.overrides.rows
            ScrollBar.vertical: Scroller {}
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: modelData.id
                width: ListView.view.width
                height: Theme.rem(3)
                radius: 8
                color: hover.hovered ? Theme.colors.controlHover : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.overrides.open(row.modelData.kind, row.modelData.target, row.modelData.name)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 8
                    spacing: 10
                    Icon {
                        name: row.modelData.icon
                        size: 16
                        color: Theme.colors.textMuted
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.colors.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.875)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.summary
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.colors.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.8125)
                        }
                    }
                    Icon {
                        name: "chevron-right"
                        size: 14
                        color: Theme.colors.textMuted
                    }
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
        RowLayout {
            visible: !dialog.overrides.gone
            Layout.fillWidth: true
            Layout.topMargin: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "permissions-close"
                text: I18n.tr("Закрыть")
                onClicked: dialog.overrides.close()
            }
        }
    }

    ContextMenu {
        id: menu
        objectName: "permissions-add-menu"
        Instantiator {
            model: dialog.overrides.roles
            delegate: MenuEntry {
                required property var modelData
                objectName: "permissions-add-role-" + modelData.id
                text: modelData.name
                onTriggered: dialog.overrides.add_role(modelData.id)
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
