import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Deleting another person's group message: the sender with the message's start, deleting all they wrote,
// a spam report, and a ban or restriction for a term, sent in one request.
FormDialog {
    id: dialog
    property GroupsState groups
    property SenderModeration moderation
    readonly property SenderModeration m: moderation
    objectName: "sender-moderation"
    bodyName: "sender-moderation-body"
    title: I18n.tr("Удалить сообщение")
    bodySpacing: 6

    component SwitchLine: RowFrame {
        id: line
        property string switchId
        property bool on
        property bool muted: false
        property bool active: true
        signal flipped(bool checked)
        Layout.fillWidth: true
        opacity: muted ? 0.5 : 1
        Toggle {
            objectName: line.switchId
            checked: line.on
            enabled: line.active
            onToggled: line.flipped(checked)
        }
    }

    FormScroll {
        objectName: "moderation"
        spacing: 4
        MemberRow {
            Layout.fillWidth: true
            person: dialog.m.person
            groups: dialog.groups
        }
        Spinner {
            visible: !dialog.m.loaded
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        SwitchLine {
            visible: dialog.m.allOffered
            switchId: "moderate-all"
            active: !dialog.m.busy
            title: dialog.m.allLabel
            on: dialog.m.deleteAll
            onFlipped: (checked) => dialog.m.set_delete_all(checked)
        }
        SwitchLine {
            visible: dialog.m.loaded && dialog.m.offerReport
            switchId: "moderate-report"
            active: !dialog.m.busy
            title: I18n.tr("Пожаловаться на спам")
            on: dialog.m.report
            onFlipped: (checked) => dialog.m.set_report(checked)
        }
        SwitchLine {
            visible: dialog.m.loaded && dialog.m.canPunish
            switchId: "moderate-punish"
            active: !dialog.m.busy
            title: I18n.tr("Заблокировать или ограничить")
            on: dialog.m.punishActive
            onFlipped: (checked) => dialog.m.set_punish(checked)
        }
        Note {
            objectName: "moderate-owner-note"
            visible: dialog.m.loaded && dialog.m.ownerNote
            Layout.fillWidth: true
            text: I18n.tr("Этого участника блокирует только владелец или назначивший его администратор.")
        }
        ColumnLayout {
            visible: dialog.m.loaded && dialog.m.punishActive
            Layout.fillWidth: true
            spacing: 4
            Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; Layout.topMargin: 12; text: I18n.tr("Что сделать") }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                OptionChip {
                    objectName: "moderate-ban"
                    label: I18n.tr("Заблокировать")
                    selected: dialog.m.banMode
                    onClicked: dialog.m.choose_ban(true)
                }
                OptionChip {
                    objectName: "moderate-restrict"
                    visible: dialog.m.restrictOffered
                    label: I18n.tr("Ограничить")
                    selected: !dialog.m.banMode
                    onClicked: dialog.m.choose_ban(false)
                }
            }
            // fixed: the rights a moderator sets
            Repeater {
                model: dialog.m.banMode ? [] : dialog.m.rights
                SwitchLine {
                    required property var modelData
                    switchId: modelData.id
                    title: modelData.label
                    on: modelData.on
                    muted: !modelData.enabled && !dialog.m.busy
                    active: modelData.enabled
                    onFlipped: (checked) => dialog.m.toggle_right(modelData.bit, checked)
                }
            }
            Note { Layout.fillWidth: true; text: dialog.m.punishNote }
            Label { role: TextRole.Heading; Layout.fillWidth: true; bottomPadding: 4; wrapMode: Text.Wrap; Layout.topMargin: 12; text: I18n.tr("Срок") }
            TermRow { term: dialog.m.term }
            Note { objectName: "moderate-term-note"; Layout.fillWidth: true; text: dialog.m.termNote }
        }
        Label {
            objectName: "moderate-failure"
            visible: dialog.m.failure !== ""
            role: TextRole.Error
            Layout.fillWidth: true
            text: dialog.m.failure
            wrapMode: Text.Wrap
        }
    }
    ActionFooter {
        cancelName: "moderate-cancel"
        cancelEnabled: !dialog.m.busy
        actionName: "moderate-delete"
        actionText: dialog.m.confirmLabel
        actionStyle: ButtonStyle.Destructive
        actionEnabled: !dialog.m.busy && dialog.m.loaded
        busy: dialog.m.busy
        onCancelClicked: dialog.m.cancel()
        onActionClicked: dialog.m.confirm()
    }
}
