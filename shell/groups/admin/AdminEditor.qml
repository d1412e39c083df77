import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// What one admin may do: a switch per admin right (those the viewer lacks stay as they are), handing the
// group over, dismissing the admin, then "Отмена" and "Готово".
AdminDialog {
    id: dialog
    property AdminEditor editor
    objectName: "admin-editor"
    title: dialog.editor.title
    bodySpacing: 6

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        spacing: 12
        Avatar {
            size: 48
            name: dialog.editor.name
            personIndex: dialog.editor.face
            picture: dialog.groups.face(dialog.editor.account)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                role: TextRole.Title
                Layout.fillWidth: true
                text: dialog.editor.name
                elide: Text.ElideRight
            }
            Label {
                role: TextRole.Caption
                Layout.fillWidth: true
                text: dialog.editor.standing
            }
        }
    }
    Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; text: I18n.tr("Что может этот администратор?") }
    RightSwitches {
        switches: dialog.editor.switches
        onToggled: (bit, on) => dialog.editor.toggle(bit, on)
    }
    Note {
        objectName: "admin-note"
        Layout.fillWidth: true
        text: dialog.editor.note
    }
    Flow {
        visible: dialog.editor.handOver || dialog.editor.dismiss
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 8
        PushButton {
            objectName: "admin-hand-over"
            visible: dialog.editor.handOver
            enabled: !dialog.editor.busy
            text: I18n.tr("Передать права на группу")
            onClicked: dialog.editor.ask_hand_over()
        }
        PushButton {
            objectName: "admin-dismiss"
            visible: dialog.editor.dismiss
            enabled: !dialog.editor.busy
            style: ButtonStyle.Destructive
            text: I18n.tr("Разжаловать администратора")
            onClicked: dialog.editor.demote()
        }
    }
    EditorFooter {
        editor: dialog.editor
        names: "admin-"
        actionText: I18n.tr("Готово")
    }
}
