import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The open community's title, description and who may join, with its public name while anyone may;
// only what changed is saved. Escape closes it only while nothing is changed.
Dialog {
    id: dialog
    property GroupsState groups
    property CommunityEdit edit
    readonly property bool escapable: edit.escapable
    objectName: "community-editor"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: I18n.tr("Изменить сообщество") }
        FieldLabel { text: I18n.tr("Название") }
        Field {
            objectName: "edit-community-title"
            Layout.fillWidth: true
            input: dialog.edit.title
            enabled: !dialog.edit.busy
        }
        FieldLabel { text: I18n.tr("Описание"); Layout.topMargin: 6 }
        Field {
            objectName: "edit-community-about"
            Layout.fillWidth: true
            input: dialog.edit.about
            enabled: !dialog.edit.busy
        }
        Note {
            objectName: "edit-community-about-note"
            Layout.fillWidth: true
            color: dialog.edit.aboutTooLong ? Theme.colors.danger : Theme.colors.textMuted
            text: dialog.edit.aboutNote
        }
        FieldLabel { text: I18n.tr("Кто может вступить"); Layout.topMargin: 6 }
        Row {
            spacing: 8
            OptionChip {
                objectName: "edit-by-link"
                label: I18n.tr("По ссылке-приглашению")
                selected: !dialog.edit.open
                onClicked: dialog.edit.choose(false)
            }
            OptionChip {
                objectName: "edit-by-name"
                label: I18n.tr("Все — по имени")
                selected: dialog.edit.open
                onClicked: dialog.edit.choose(true)
            }
        }
        Note {
            Layout.fillWidth: true
            text: dialog.edit.open ? I18n.tr("Сообщество найдут по имени, вступить сможет любой.")
                                   : I18n.tr("Вступить можно только по ссылке-приглашению.")
        }
        ColumnLayout {
            visible: dialog.edit.open
            Layout.fillWidth: true
            spacing: 6
            FieldLabel { text: I18n.tr("Имя"); Layout.topMargin: 6 }
            Field {
                objectName: "edit-community-name"
                Layout.fillWidth: true
                input: dialog.edit.publicName
                enabled: !dialog.edit.busy
            }
            Note {
                objectName: "edit-community-name-note"
                Layout.fillWidth: true
                color: dialog.edit.nameBad ? Theme.colors.danger : Theme.colors.textMuted
                text: dialog.edit.nameNote
            }
        }
        ActionFooter {
            objectName: "edit-community"
            error: dialog.edit.failure
            cancelName: "edit-community-cancel"
            cancelEnabled: !dialog.edit.busy
            actionName: "edit-community-save"
            actionText: dialog.edit.busy ? I18n.tr("Сохраняем…") : I18n.tr("Сохранить")
            actionEnabled: dialog.edit.valid && dialog.edit.changes && !dialog.edit.busy
            busy: dialog.edit.busy
            onCancelClicked: dialog.edit.cancel()
            onActionClicked: dialog.edit.save()
        }
    }
}
