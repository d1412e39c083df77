import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// What one admin may do: a switch per admin right (those the viewer lacks stay as they are), handing the
// group over, dismissing the admin, then "Отмена" and "Готово".
Dialog {
    id: dialog
    property GroupsState groups
    property AdminEditor editor
    objectName: "admin-editor"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "admin-editor-body"
        spacing: 6
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: dialog.editor.title }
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
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rights.implicitHeight
            radius: 16
            color: Theme.colors.tint
            Column {
                id: rights
                width: parent.width
                Repeater {
                    model: dialog.editor.switches
                    RowFrame {
                        required property var modelData
                        width: rights.width
                        title: modelData.label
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
        FormFooter {
            Layout.topMargin: 8
            PushButton {
                objectName: "admin-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.editor.cancel()
            }
            PushButton {
                objectName: "admin-save"
                style: ButtonStyle.Primary
                text: I18n.tr("Готово")
                enabled: dialog.editor.saveEnabled
                busy: dialog.editor.busy
                onClicked: dialog.editor.save()
            }
        }
    }
}
