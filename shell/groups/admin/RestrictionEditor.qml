import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// What one member keeps of the group's rights, and for how long; nothing is sent before "Готово".
AdminDialog {
    id: dialog
    property RestrictionEditor editor
    objectName: "restriction-editor"
    title: dialog.editor.title
    bodySpacing: 6

    FormScroll {
        objectName: "restriction"
        spacing: 4
        MemberRow {
            Layout.fillWidth: true
            person: dialog.editor.person
            groups: dialog.groups
        }
        Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; Layout.topMargin: 12; text: I18n.tr("Что может этот участник?") }
        RightSwitches {
            switches: dialog.editor.switches
            dims: true
            busy: dialog.editor.busy
            onToggled: (bit, on) => dialog.editor.toggle(bit, on)
        }
        Note {
            Layout.fillWidth: true
            text: I18n.tr("Выключенное для всей группы меняется в «Разрешениях» и здесь недоступно.")
        }
        Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; Layout.topMargin: 16; text: I18n.tr("Срок") }
        TermRow { term: dialog.editor.term }
        Note { objectName: "restriction-end"; Layout.fillWidth: true; text: dialog.editor.endNote }
        RowLayout {
            visible: dialog.editor.restricted
            Layout.topMargin: 16
            PushButton {
                objectName: "restriction-lift"
                enabled: !dialog.editor.busy
                text: I18n.tr("Снять ограничения")
                onClicked: dialog.editor.lift()
            }
        }
    }
    EditorFooter {
        editor: dialog.editor
        names: "restriction-"
        actionName: "restriction-done"
        actionText: I18n.tr("Готово")
    }
}
