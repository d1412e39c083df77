import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// What one member keeps of the group's rights, and for how long; nothing is sent before "Готово".
Dialog {
    id: dialog
    property GroupsState groups
    property RestrictionEditor editor
    objectName: "restriction-editor"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "restriction-editor-body"
        spacing: 6
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: dialog.editor.title }
        FormScroll {
            objectName: "restriction"
            spacing: 4
            MemberRow {
                Layout.fillWidth: true
                person: dialog.editor.person
                groups: dialog.groups
            }
            Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; Layout.topMargin: 12; text: I18n.tr("Что может этот участник?") }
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
                            opacity: (modelData.enabled || dialog.editor.busy) ? 1 : 0.5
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
        FormFooter {
            Layout.topMargin: 8
            PushButton {
                objectName: "restriction-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.editor.cancel()
            }
            PushButton {
                objectName: "restriction-done"
                style: ButtonStyle.Primary
                enabled: dialog.editor.doneEnabled
                busy: dialog.editor.busy
                text: I18n.tr("Готово")
                onClicked: dialog.editor.done()
            }
        }
    }
}
