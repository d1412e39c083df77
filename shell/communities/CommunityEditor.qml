import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The open community's title, description and who may join, with its public name while anyone may;
// only what changed is saved. Escape closes it only while nothing is changed.
FormDialog {
    id: dialog
    property GroupsState groups
    property CommunityEdit edit
    readonly property bool escapable: edit.escapable
    objectName: "community-editor"
    title: I18n.tr("Изменить сообщество")
    bodySpacing: 6

    LabeledField {
        label: I18n.tr("Название")
        fieldName: "edit-community-title"
        input: dialog.edit.title
        enabled: !dialog.edit.busy
    }
    CommunityFields {
        form: dialog.edit
        names: "edit-community-"
        chipNames: "edit-by-"
        nameName: "edit-community-name"
        linkLabel: I18n.tr("По ссылке-приглашению")
        openLabel: I18n.tr("Все — по имени")
        linkNote: I18n.tr("Вступить можно только по ссылке-приглашению.")
        openNote: I18n.tr("Сообщество найдут по имени, вступить сможет любой.")
        nameLabel: I18n.tr("Имя")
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
