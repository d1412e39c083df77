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
        DialogTitle { text: dialog.editor.title }
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            spacing: 12
            Avatar {
                size: 48
                name: dialog.editor.name
                personId: dialog.editor.user
                picture: dialog.groups.face(dialog.editor.account)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.fillWidth: true
                    text: dialog.editor.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.colors.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(1.0625)
                    font.weight: Font.Medium
                }
                Text {
                    Layout.fillWidth: true
                    text: dialog.editor.standing
                    textFormat: Text.PlainText
                    color: Theme.colors.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.8125)
                }
            }
        }
        SectionHeading { text: I18n.tr("Что может этот администратор?") }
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
                style: "danger"
                text: I18n.tr("Разжаловать администратора")
                onClicked: dialog.editor.demote()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "admin-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.editor.cancel()
            }
            PushButton {
                objectName: "admin-save"
                style: "primary"
                text: I18n.tr("Готово")
                enabled: dialog.editor.saveEnabled
                busy: dialog.editor.busy
                onClicked: dialog.editor.save()
            }
        }
    }
}
