import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The e-mail dialog (address and password, then the code from the letter) and the password dialog:
// the step's inputs, its note, the refusal when there is one, then "Отмена" and the step's action.
Dialog {
    id: dialog
    property SettingsState view
    property AccountChange change
    objectName: change.email ? "email-dialog" : "password-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            objectName: "account-step-title"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: dialog.change.title
            role: TextRole.Title
        }
        Field {
            objectName: "account-first"
            visible: !dialog.change.codeStep
            Layout.fillWidth: true
            input: dialog.change.first
            enabled: !dialog.change.busy
            echoMode: dialog.change.email ? TextInput.Normal : TextInput.Password
        }
        Field {
            objectName: "account-second"
            visible: !dialog.change.codeStep
            Layout.fillWidth: true
            input: dialog.change.second
            enabled: !dialog.change.busy
            echoMode: TextInput.Password
        }
        Note {
            objectName: "account-step-note"
            Layout.fillWidth: true
            text: dialog.change.note
        }
        Field {
            objectName: "account-code"
            visible: dialog.change.codeStep
            Layout.fillWidth: true
            input: dialog.change.code
            enabled: !dialog.change.busy
        }
        ActionFooter {
            objectName: "account-step"
            Layout.topMargin: 4
            error: dialog.change.error
            cancelName: "account-step-cancel"
            actionName: !dialog.change.email ? "password-save" : dialog.change.codeStep ? "email-confirm" : "email-send"
            actionText: !dialog.change.email ? I18n.tr("Сохранить") : dialog.change.codeStep ? I18n.tr("Подтвердить") : I18n.tr("Получить код")
            actionEnabled: dialog.change.ready
            busy: dialog.change.busy
            onCancelClicked: dialog.change.cancel()
            onActionClicked: dialog.change.act()
        }
    }
}
