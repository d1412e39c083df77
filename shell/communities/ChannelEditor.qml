import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// A new channel of a kind, a new category, or a saved section: its name, and for a text or feed channel
// its topic and slow mode, for a voice channel its user limit; a new channel picks its category, a saved
// one in a category whether its permissions follow it. Escape closes it only while nothing is changed.
FormDialog {
    id: dialog
    property GroupsState groups
    property ChannelDraft draft
    readonly property bool escapable: draft.escapable
    objectName: "channel-editor"

    component Choices: Flow {
        id: flow
        property var rows: []
        signal chosen(var value)
        Layout.fillWidth: true
        spacing: 6
        // fixed: the editor's rows
        Repeater {
            model: flow.rows
            OptionChip {
                required property var modelData
                objectName: modelData.id
                label: modelData.label
                selected: modelData.selected
                onClicked: flow.chosen(modelData.value)
            }
        }
    }
    title: dialog.draft.title
    bodySpacing: 6

    FormScroll {
        objectName: "channel-form"
        spacing: 6
        ColumnLayout {
            visible: dialog.draft.kinds.length > 0
            Layout.fillWidth: true
            spacing: 4
            FieldLabel { text: I18n.tr("Вид") }
            // fixed: the kinds of channel
            Repeater {
                model: dialog.draft.kinds
                // The chosen kind shows by its filled dot, not by a frame: a frame is the keyboard's ring
                // and the focused field's edge.
                Pressable {
                    id: kindRow
                    required property var modelData
                    objectName: modelData.id
                    Layout.fillWidth: true
                    implicitHeight: Theme.rem(2.25)
                    ringGap: 2
                    border.width: 0
                    color: modelData.selected ? Theme.colors.accentTint
                         : hovered ? Theme.colors.controlHover : Theme.colors.control
                    label: modelData.label
                    Accessible.role: Accessible.RadioButton
                    Accessible.checkable: true
                    Accessible.checked: modelData.selected
                    onClicked: dialog.draft.choose_kind(kindRow.modelData.value)
                    Rectangle {
                        id: dot
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        radius: 8
                        color: "transparent"
                        border.width: kindRow.modelData.selected ? 5 : 1.5
                        border.color: kindRow.modelData.selected ? Theme.colors.link : Theme.colors.lineStrong
                    }
                    Label {
                        anchors.left: dot.right
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.leftMargin: 10
                        anchors.rightMargin: 12
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: kindRow.modelData.label
                        color: Theme.colors.text
                    }
                }
            }
        }
        LabeledField {
            label: I18n.tr("Название")
            Layout.topMargin: 6
            fieldName: "channel-name"
            input: dialog.draft.name
            enabled: !dialog.draft.busy
        }
        ColumnLayout {
            visible: dialog.draft.topicShown
            Layout.fillWidth: true
            spacing: 6
            LabeledField {
                label: I18n.tr("Тема")
                Layout.topMargin: 6
                fieldName: "channel-topic"
                input: dialog.draft.topic
                enabled: !dialog.draft.busy
            }
            Note {
                objectName: "channel-topic-note"
                Layout.fillWidth: true
                color: dialog.draft.topicTooLong ? Theme.colors.danger : Theme.colors.textMuted
                text: dialog.draft.topicNote
            }
        }
        ColumnLayout {
            visible: dialog.draft.categories.length > 0
            Layout.fillWidth: true
            spacing: 6
            FieldLabel { text: I18n.tr("Категория"); Layout.topMargin: 6 }
            Choices {
                rows: dialog.draft.categories
                onChosen: (value) => dialog.draft.choose_category(value)
            }
        }
        ColumnLayout {
            visible: dialog.draft.slowModes.length > 0
            Layout.fillWidth: true
            spacing: 6
            FieldLabel { text: I18n.tr("Медленный режим"); Layout.topMargin: 6 }
            Choices {
                rows: dialog.draft.slowModes
                onChosen: (value) => dialog.draft.choose_slow_mode(value)
            }
            Note {
                Layout.fillWidth: true
                text: I18n.tr("Участник пишет раз в этот промежуток. Тех, кто управляет каналом или сообщениями, это не держит.")
            }
        }
        ColumnLayout {
            visible: dialog.draft.limits.length > 0
            Layout.fillWidth: true
            spacing: 6
            FieldLabel { text: I18n.tr("Ограничение"); Layout.topMargin: 6 }
            Choices {
                rows: dialog.draft.limits
                onChosen: (value) => dialog.draft.choose_limit(value)
            }
            Note {
                Layout.fillWidth: true
                text: I18n.tr("Сколько человек может быть в голосовом канале сразу.")
            }
        }
        ColumnLayout {
            visible: dialog.draft.syncShown
            Layout.fillWidth: true
            spacing: 6
            RowFrame {
                Layout.fillWidth: true
                Layout.topMargin: 6
                title: I18n.tr("Права как у категории")
                Toggle {
                    objectName: "channel-synced"
                    checked: dialog.draft.synced
                    onToggled: dialog.draft.set_synced(checked)
                }
            }
            Note {
                Layout.fillWidth: true
                text: dialog.draft.syncNote
            }
        }
    }
    ActionFooter {
        objectName: "channel"
        error: dialog.draft.failure
        cancelName: "channel-cancel"
        cancelEnabled: !dialog.draft.busy
        actionName: "channel-save"
        actionText: dialog.draft.saveLabel
        actionEnabled: dialog.draft.canSave
        busy: dialog.draft.busy
        onCancelClicked: dialog.draft.cancel()
        onActionClicked: dialog.draft.save()
    }
}
