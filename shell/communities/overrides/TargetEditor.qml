import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// One target's override in a section: each right it may set, denied, as in the community or allowed;
// then "Убрать особые права", "Отмена" and "Сохранить". Escape closes it only while nothing is changed.
FormDialog {
    id: dialog
    property GroupsState groups
    property OverrideTarget target
    readonly property bool escapable: target.escapable
    objectName: "permission-editor"
    title: dialog.target.title
    bodySpacing: 6

    FormScroll {
        objectName: "permission-rights"
        maximumHeight: 480
        spacing: 0
        // fixed: the groups of permissions
        Repeater {
            model: dialog.target.groups
            ColumnLayout {
                id: group
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                FieldLabel { text: group.modelData.label; Layout.topMargin: 8 }
                // fixed: the permissions of a group
                Repeater {
                    model: group.modelData.rights
                    RowFrame {
                        id: line
                        required property var modelData
                        Layout.fillWidth: true
                        title: modelData.label
                        titleColor: modelData.editable ? Theme.colors.text : Theme.colors.textMuted
                        Tristate {
                            target: dialog.target
                            entry: line.modelData
                        }
                    }
                }
            }
        }
    }
    EditorFooter {
        editor: dialog.target
        names: "permission-"
        actionText: I18n.tr("Сохранить")
        removeName: "permission-remove"
        removeText: I18n.tr("Убрать особые права")
    }
}
