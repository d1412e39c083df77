import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The open community's rules, which members accept before their first message.
FormDialog {
    id: dialog
    property GroupsState groups
    property RulesForm form
    readonly property bool escapable: form ? form.escapable : true
    objectName: "rules-dialog"
    title: I18n.tr("Правила")
    bodySpacing: 6

    AreaField {
        objectName: "rules-text"
        input: dialog.form.text
        minRows: 6
        maxRows: 14
    }
    PermissionNote {
        objectName: "rules-note"
        Layout.fillWidth: true
        color: dialog.form.tooLong ? Theme.colors.danger : Theme.colors.textMuted
        text: dialog.form.note
    }
    Refusal {
        objectName: "rules-failure"
        refusal: dialog.form.refusal
    }
    OrderFooter {
        form: dialog.form
        saveId: "rules-save"
    }
}
