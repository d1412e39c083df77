import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The open community's rules, which members accept before their first message.
Dialog {
    id: dialog
    property GroupsState groups
    property RulesForm form
    readonly property bool escapable: form ? form.escapable : true
    objectName: "rules-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: I18n.tr("Правила") }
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
}
