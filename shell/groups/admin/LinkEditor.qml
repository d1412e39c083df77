import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// A new invite link or one of the extra links: its title, term, join limit and approval; an existing
// link also lists who joined by it and may be revoked.
Dialog {
    id: dialog
    property GroupsState groups
    property LinkDraft draft
    objectName: "link-editor"
    width: Theme.rem(27.5)

    component Label: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: Theme.colors.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.8125)
        font.weight: Font.Medium
    }

    contentItem: ColumnLayout {
        objectName: "link-editor-body"
        spacing: 6
        DialogTitle { text: dialog.draft.heading }
        Flickable {
            objectName: "link-form"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(form.implicitHeight, 520)
            contentHeight: form.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Scroller {}
            ColumnLayout {
                id: form
                width: parent.width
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
                Label { Layout.topMargin: 8; text: I18n.tr("Срок действия") }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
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
                Label { visible: !dialog.draft.approval; Layout.topMargin: 8; text: I18n.tr("Число вступлений") }
                Flow {
                    visible: !dialog.draft.approval
                    Layout.fillWidth: true
                    spacing: 6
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
                    Label { text: I18n.tr("Вступили по ссылке") }
                    Spinner {
                        visible: dialog.draft.joinedState === "loading"
                        running: visible
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                    }
                    Note {
                        objectName: "link-joined-failed"
                        visible: dialog.draft.joinedState === "failed"
                        Layout.fillWidth: true
                        text: dialog.draft.joinedFailure
                    }
                    Note {
                        objectName: "link-joined-none"
                        visible: dialog.draft.joinedState === "empty"
                        Layout.fillWidth: true
                        text: I18n.tr("По этой ссылке пока никто не вступил")
                    }
                    ListView {
                        objectName: "link-joined"
                        visible: dialog.draft.joinedState === "list"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(contentHeight, 220)
                        clip: true
                        spacing: 2
                        boundsBehavior: Flickable.StopAtBounds
                        model: dialog.draft.joinedRows
                        ScrollBar.vertical: Scroller {}
                        delegate: PersonRow {
                            required property var modelData
                            width: ListView.view.width
                            person: modelData
                            groups: dialog.groups
                        }
                    }
                }
                Text {
                    objectName: "link-error"
                    visible: dialog.draft.error !== ""
                    Layout.fillWidth: true
                    text: dialog.draft.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.colors.danger
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.8125)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            PushButton {
                objectName: "link-revoke"
                visible: dialog.draft.revocable
                style: "outline"
                enabled: !dialog.draft.busy
                text: I18n.tr("Отозвать ссылку")
                onClicked: dialog.draft.ask_revoke()
            }
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "link-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.draft.cancel()
            }
            PushButton {
                objectName: "link-save"
                style: "primary"
                enabled: !dialog.draft.busy
                busy: dialog.draft.busy
                text: dialog.draft.saveLabel
                onClicked: dialog.draft.save()
            }
        }
    }
}
