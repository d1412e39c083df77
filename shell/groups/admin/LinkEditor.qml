import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// A new invite link or one of the extra links: its title, term, join limit and approval; an existing
// link also lists who joined by it and may be revoked.
AdminDialog {
    id: dialog
    property LinkDraft draft
    objectName: "link-editor"

    component Heading: Label {
        Layout.fillWidth: true
        role: TextRole.Heading
    }
    title: dialog.draft.heading
    bodySpacing: 6

    FormScroll {
        objectName: "link-form"
        spacing: 6
        Field {
            objectName: "link-title"
            Layout.fillWidth: true
            enabled: !dialog.draft.busy
            input: dialog.draft.titleInput
        }
        Note { Layout.fillWidth: true; text: I18n.tr("Название видят только администраторы.") }
        RowFrame {
            Layout.fillWidth: true
            title: I18n.tr("Заявки на вступление")
            Toggle {
                objectName: "link-approval"
                checked: dialog.draft.approval
                onToggled: dialog.draft.set_approval(checked)
            }
        }
        Note {
            Layout.fillWidth: true
            text: dialog.draft.approval ? I18n.tr("Вступившие по ссылке появятся в группе, только когда заявку одобрят.")
                                        : I18n.tr("Вступить по ссылке можно сразу.")
        }
        Heading { Layout.topMargin: 8; text: I18n.tr("Срок действия") }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            // fixed: the terms offered
            Repeater {
                model: dialog.draft.terms
                OptionChip {
                    required property var modelData
                    objectName: modelData.id
                    label: modelData.label
                    selected: modelData.selected
                    onClicked: dialog.draft.pick_term(modelData.value)
                }
            }
        }
        Note { objectName: "link-term-note"; Layout.fillWidth: true; text: dialog.draft.termNote }
        Heading { visible: !dialog.draft.approval; Layout.topMargin: 8; text: I18n.tr("Число вступлений") }
        Flow {
            visible: !dialog.draft.approval
            Layout.fillWidth: true
            spacing: 6
            // fixed: the limits offered
            Repeater {
                model: dialog.draft.limits
                OptionChip {
                    required property var modelData
                    objectName: modelData.id
                    label: modelData.label
                    selected: modelData.selected
                    onClicked: dialog.draft.pick_limit(modelData.value)
                }
            }
        }
        Note {
            visible: !dialog.draft.approval
            Layout.fillWidth: true
            text: I18n.tr("Когда столько человек вступит, ссылка перестанет работать.")
        }
        ColumnLayout {
            visible: !dialog.draft.isNew
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 2
            Heading { text: I18n.tr("Вступили по ссылке") }
            Spinner {
                visible: dialog.draft.joinedState === LoadedList.Loading
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 8
            }
            Note {
                objectName: "link-joined-failed"
                visible: dialog.draft.joinedState === LoadedList.Failed
                Layout.fillWidth: true
                text: dialog.draft.joinedFailure
            }
            Note {
                objectName: "link-joined-none"
                visible: dialog.draft.joinedState === LoadedList.Empty
                Layout.fillWidth: true
                text: I18n.tr("По этой ссылке пока никто не вступил")
            }
            ShortList {
                objectName: "link-joined"
                visible: dialog.draft.joinedState === LoadedList.Ready
                maximumHeight: 220
                model: dialog.draft.joinedRows
                delegate: MemberRow {
                    required property var modelData
                    width: ListView.view.width
                    person: modelData
                    groups: dialog.groups
                }
            }
        }
    }
    EditorFooter {
        editor: dialog.draft
        names: "link-"
        actionText: dialog.draft.saveLabel
        removeName: "link-revoke"
        removeText: I18n.tr("Отозвать ссылку")
    }
}
