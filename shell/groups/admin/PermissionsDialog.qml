import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// What the members of a group may do, whether new members see the history, the slow mode and the
// auto-delete timer; each change is sent at once. Moderators go on to the removed users.
AdminDialog {
    id: dialog
    property GroupRules rules
    loaded: rules
    objectName: "permissions-dialog"
    title: I18n.tr("Разрешения")
    bodySpacing: 6

    FormScroll {
        objectName: "permissions-scroll"
        spacing: 6
        Note {
            objectName: "permissions-failed"
            visible: dialog.rules.state === LoadedList.Failed
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: dialog.rules.error
        }
        Spinner {
            visible: dialog.rules.state === LoadedList.Loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
            Layout.bottomMargin: 32
        }
        Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; visible: dialog.ready; text: I18n.tr("Что могут участники этой группы?") }
        RightSwitches {
            visible: dialog.ready
            switches: dialog.ready ? dialog.rules.switches : []
            onToggled: (bit, on) => dialog.rules.flip(bit, on)
        }
        Note {
            visible: dialog.ready
            Layout.fillWidth: true
            text: I18n.tr("Администраторы могут писать и отправлять вложения всегда.")
        }
        Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; visible: dialog.ready; Layout.topMargin: 8; text: I18n.tr("История чата для новых участников") }
        Flow {
            visible: dialog.ready
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: [true, false]
                OptionChip {
                    required property bool modelData
                    objectName: "history-" + modelData
                    opacity: dialog.rules.mayChange ? 1 : 0.5
                    label: modelData ? I18n.tr("Видна") : I18n.tr("Скрыта")
                    selected: dialog.rules.history === modelData
                    onClicked: dialog.rules.set_history(modelData)
                }
            }
        }
        Note {
            visible: dialog.ready
            Layout.fillWidth: true
            text: dialog.rules.history ? I18n.tr("Новые участники увидят сообщения, отправленные до их вступления.")
                                       : I18n.tr("Новые участники не увидят более ранние сообщения.")
        }
        Label {
            role: TextRole.Heading
            Layout.fillWidth: true
            bottomPadding: 4
            wrapMode: Text.Wrap
            visible: dialog.ready && dialog.rules.mayChange
            Layout.topMargin: 8
            text: I18n.tr("Медленный режим")
        }
        Flow {
            visible: dialog.ready && dialog.rules.mayChange
            Layout.fillWidth: true
            spacing: 6
            // fixed: the slow modes offered
            Repeater {
                model: dialog.rules.slowModes
                OptionChip {
                    required property var modelData
                    objectName: modelData.id
                    label: modelData.label
                    selected: modelData.selected
                    onClicked: dialog.rules.set_slow(modelData.value)
                }
            }
        }
        Note {
            objectName: "slow-note"
            visible: dialog.ready && dialog.rules.mayChange
            Layout.fillWidth: true
            text: dialog.rules.slowNote
        }
        Label {
            role: TextRole.Heading
            Layout.fillWidth: true
            bottomPadding: 4
            wrapMode: Text.Wrap
            visible: dialog.ready && dialog.rules.timers
            Layout.topMargin: 8
            text: I18n.tr("Удалять новые сообщения")
        }
        Flow {
            visible: dialog.ready && dialog.rules.timers
            Layout.fillWidth: true
            spacing: 6
            // fixed: the timers offered
            Repeater {
                model: dialog.rules.timerOptions
                OptionChip {
                    required property var modelData
                    objectName: modelData.id
                    label: modelData.label
                    selected: modelData.selected
                    onClicked: dialog.rules.set_timer(modelData.value)
                }
            }
        }
        Note {
            objectName: "timer-note"
            visible: dialog.ready && dialog.rules.timers
            Layout.fillWidth: true
            text: dialog.rules.timerNote
        }
        RowLayout {
            visible: dialog.ready && dialog.rules.mayModerate
            Layout.topMargin: 8
            spacing: 8
            PushButton {
                objectName: "exceptions"
                text: I18n.tr("Исключения")
                onClicked: dialog.rules.show_exceptions()
            }
            PushButton {
                objectName: "removed-users"
                text: I18n.tr("Удалённые пользователи")
                onClicked: dialog.rules.show_removed()
            }
        }
        Note {
            objectName: "permissions-read-only"
            visible: dialog.ready && !dialog.rules.mayChange
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: I18n.tr("Менять разрешения могут те, кому можно менять профиль группы.")
        }
    }
    AdminFooter { groups: dialog.groups; Layout.topMargin: 12 }
}
