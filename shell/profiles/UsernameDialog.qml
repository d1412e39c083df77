import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Profiles

// The username: the typed name with its check under it, the service's rules, and "Убрать имя",
// "Отмена" and "Сохранить имя". Enter neither saves nor checks.
Dialog {
    id: dialog
    property ProfilesState profiles
    property UsernameCheck check
    readonly property var plan: check.plan
    objectName: "username-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "username-body"
        spacing: 8

        Label {
            objectName: "username-title"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: dialog.plan.title
            role: TextRole.Title
        }
        Field {
            id: field
            objectName: "username-input"
            Layout.fillWidth: true
            input: dialog.check.input
            enabled: !dialog.check.busy
            leftPadding: 12 + at.implicitWidth + 2
            Text {
                id: at
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "@"
                textFormat: Text.PlainText
                color: Theme.colors.textMuted
                font: field.font
            }
        }
        Label {
            role: TextRole.Caption
            objectName: "username-status"
            visible: dialog.plan.status !== ""
            Layout.fillWidth: true
            text: dialog.plan.status
            wrapMode: Text.Wrap
            color: dialog.plan.tone === UsernamePlan.Success ? Theme.colors.success
                 : dialog.plan.tone === UsernamePlan.Danger ? Theme.colors.danger
                 : Theme.colors.textMuted
        }
        ProfileNote { text: I18n.tr("4–20 символов: латинские буквы, цифры и «_». Менять имя можно раз в 7 дней.") }
        ProfileNote { objectName: "username-about"; text: dialog.plan.aboutCurrent }
        ProfileNote {
            objectName: "username-next"
            visible: dialog.plan.nextChange !== ""
            text: dialog.plan.nextChange
        }
        EditorFooter {
            Layout.topMargin: 4
            editor: dialog.check
            names: "username-"
            actionText: I18n.tr("Сохранить имя")
            removeName: "username-remove"
            removeText: I18n.tr("Убрать имя")
        }
    }
}
