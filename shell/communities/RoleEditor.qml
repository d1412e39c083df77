import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// One role: its name, colour and display switches (not for «@все»), its rights group by group and the
// administrator right; then "Удалить роль", "Отмена" and "Сохранить". Escape closes it only while
// nothing is changed.
FormDialog {
    id: dialog
    property GroupsState groups
    property RoleEditor editor
    readonly property bool escapable: editor.escapable
    objectName: "role-editor"
    title: dialog.editor.title
    bodySpacing: 6

    FormScroll {
        objectName: "role-form"
        spacing: 6
        Note {
            objectName: "role-read-only"
            visible: !dialog.editor.editable
            Layout.fillWidth: true
            text: I18n.tr("Эта роль не ниже вашей: изменить её нельзя.")
        }
        Note {
            visible: dialog.editor.everyone
            Layout.fillWidth: true
            text: I18n.tr("Права, которые есть у каждого участника. Роли добавляют к ним свои.")
        }
        ColumnLayout {
            visible: !dialog.editor.everyone
            Layout.fillWidth: true
            spacing: 6
            LabeledField {
                label: I18n.tr("Название")
                fieldName: "role-name"
                input: dialog.editor.name
                enabled: dialog.editor.editable && !dialog.editor.busy
            }
            FieldLabel { text: I18n.tr("Цвет"); Layout.topMargin: 6 }
            Row {
                spacing: 4
                Repeater {
                    model: 8
                    Rectangle {
                        id: swatch
                        required property int index
                        readonly property int colour: index - 1
                        objectName: "role-colour-" + colour
                        width: 32
                        height: 32
                        radius: 16
                        color: "transparent"
                        border.width: dialog.editor.colour === colour ? 2 : 0
                        border.color: Theme.colors.text
                        Accessible.role: Accessible.Button
                        Accessible.name: hint.text
                        Rectangle {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            radius: 11
                            color: swatch.colour < 0 ? "transparent" : Theme.personAt(swatch.colour)
                            border.width: swatch.colour < 0 ? 1 : 0
                            border.color: Theme.colors.textMuted
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: dialog.editor.editable && !dialog.editor.busy
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dialog.editor.choose_colour(swatch.colour)
                        }
                        Hint {
                            id: hint
                            text: [I18n.tr("Без цвета"), I18n.tr("Красный"), I18n.tr("Оранжевый"),
                                   I18n.tr("Фиолетовый"), I18n.tr("Зелёный"), I18n.tr("Бирюзовый"),
                                   I18n.tr("Синий"), I18n.tr("Розовый")][swatch.index]
                        }
                    }
                }
            }
            Note {
                Layout.fillWidth: true
                text: I18n.tr("Так роль видна в списке участников.")
            }
            SwitchRow {
                objectName: "role-hoist"
                Layout.fillWidth: true
                title: I18n.tr("Показывать отдельно")
                checked: dialog.editor.hoist
                toggle.enabled: dialog.editor.editable && !dialog.editor.busy
                onToggled: (on) => dialog.editor.set_hoist(on)
            }
            SwitchRow {
                objectName: "role-mentionable"
                Layout.fillWidth: true
                title: I18n.tr("Можно упоминать")
                checked: dialog.editor.mentionable
                toggle.enabled: dialog.editor.editable && !dialog.editor.busy
                onToggled: (on) => dialog.editor.set_mentionable(on)
            }
            Note {
                Layout.fillWidth: true
                text: I18n.tr("«Отдельно» — участники с ролью идут своей группой в списке. «Упоминать» роль сможет любой участник, а не только те, кому разрешено упоминать @все.")
            }
        }
        // fixed: the groups of permissions
        Repeater {
            model: dialog.editor.groups
            ColumnLayout {
                id: group
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                FieldLabel { text: group.modelData.label; Layout.topMargin: 8 }
                // fixed: the permissions of a group
                Repeater {
                    model: group.modelData.switches
                    RowFrame {
                        required property var modelData
                        Layout.fillWidth: true
                        title: modelData.label
                        titleColor: modelData.enabled ? Theme.colors.text : Theme.colors.textMuted
                        Toggle {
                            objectName: modelData.id
                            checked: modelData.on
                            enabled: modelData.enabled
                            onToggled: dialog.editor.toggle(modelData.bit, checked)
                        }
                    }
                }
            }
        }
        ColumnLayout {
            visible: !dialog.editor.everyone
            Layout.fillWidth: true
            spacing: 0
            FieldLabel { text: I18n.tr("Особое"); Layout.topMargin: 8 }
            RowFrame {
                Layout.fillWidth: true
                title: dialog.editor.admin.label
                titleColor: dialog.editor.admin.enabled ? Theme.colors.text : Theme.colors.textMuted
                Toggle {
                    objectName: dialog.editor.admin.id
                    checked: dialog.editor.admin.on
                    enabled: dialog.editor.admin.enabled
                    onToggled: dialog.editor.toggle(dialog.editor.admin.bit, checked)
                }
            }
            Note {
                Layout.fillWidth: true
                text: I18n.tr("Все права во всех каналах; права каналов на эту роль не действуют. Давайте только тем, кому доверяете как себе.")
            }
        }
    }
    EditorFooter {
        editor: dialog.editor
        names: "role-"
        cancelText: dialog.editor.cancelLabel
        actionText: dialog.editor.saveLabel
        actionVisible: dialog.editor.editable
        removeName: "role-delete"
        removeText: I18n.tr("Удалить роль")
        removeStyle: ButtonStyle.Destructive
    }
}
