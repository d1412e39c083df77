import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Polls

// The poll and quiz creation form: the question, the option rows with their right-answer marks and
// remove buttons, the switches, the quiz's explanation and the deadline, then "Отмена" and "Создать".
// Only its own buttons close it: no close button, and Escape is held.
Dialog {
    id: dialog
    required property PollForm form
    property Shell shell
    readonly property var plan: form.plan
    readonly property bool escapable: false
    objectName: "poll-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "poll-title"
            role: TextRole.Title
            Layout.fillWidth: true
            text: dialog.plan.title
            wrapMode: Text.Wrap
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(body.implicitHeight, 520)
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Scroller {}

            ColumnLayout {
                id: body
                objectName: "poll-form"
                width: scroller.width
                spacing: 8

                FieldLabel { text: I18n.tr("Вопрос") }
                Field {
                    objectName: "poll-question"
                    Layout.fillWidth: true
                    input: dialog.form.question
                }

                FieldLabel { text: I18n.tr("Варианты") }
                // capped: kPollOptions, the options a poll has
                Repeater {
                    model: dialog.form.options
                    delegate: RowLayout {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool marked: dialog.plan.correct === index
                        Layout.fillWidth: true
                        spacing: 4

                        ChatButton {
                            visible: dialog.plan.quiz
                            objectName: "poll-correct-" + row.index
                            size: 28
                            corner: 6
                            iconName: row.marked ? "circle-check" : "circle"
                            iconSize: 18
                            iconColor: row.marked ? Theme.colors.success : Theme.colors.textMuted
                            label: row.marked ? I18n.tr("Правильный ответ") : I18n.tr("Отметить правильным")
                            onClicked: dialog.form.mark(row.index)
                        }
                        Field {
                            objectName: "poll-option-" + row.index
                            Layout.fillWidth: true
                            input: row.modelData
                        }
                        ChatButton {
                            visible: dialog.plan.removable
                            objectName: "poll-remove-" + row.index
                            size: 28
                            corner: 6
                            iconName: "x"
                            iconSize: 14
                            label: dialog.plan.removeLabels[row.index] ?? ""
                            onClicked: dialog.form.remove(row.index)
                        }
                    }
                }

                PollLink {
                    objectName: "poll-add"
                    visible: dialog.plan.canAdd
                    icon: "plus"
                    text: I18n.tr("Добавить вариант")
                    onClicked: dialog.form.add()
                }
                Label {
                    objectName: "poll-count-note"
                    role: TextRole.Small
                    Layout.fillWidth: true
                    text: dialog.plan.countNote
                    wrapMode: Text.Wrap
                }

                Section {
                    Layout.fillWidth: true
                    PollSwitch {
                        objectName: "poll-anonymous"
                        title: I18n.tr("Анонимное голосование")
                        checked: dialog.plan.anonymous
                        onToggled: (on) => dialog.form.set_anonymous(on)
                    }
                    PollSwitch {
                        objectName: "poll-multiple"
                        title: I18n.tr("Несколько ответов")
                        available: !dialog.plan.quiz
                        checked: dialog.plan.multiple
                        onToggled: (on) => dialog.form.set_multiple(on)
                    }
                    PollSwitch {
                        objectName: "poll-quiz"
                        title: I18n.tr("Викторина")
                        checked: dialog.plan.quiz
                        onToggled: (on) => dialog.form.set_quiz(on)
                    }
                }
                Label {
                    objectName: "poll-kind-note"
                    role: TextRole.Small
                    Layout.fillWidth: true
                    text: dialog.plan.kindNote
                    wrapMode: Text.Wrap
                }

                Field {
                    objectName: "poll-explanation"
                    visible: dialog.plan.quiz
                    Layout.fillWidth: true
                    input: dialog.form.explanation
                }
                Label {
                    role: TextRole.Small
                    visible: dialog.plan.quiz
                    Layout.fillWidth: true
                    text: I18n.tr("Пояснение увидят после ответа.")
                    wrapMode: Text.Wrap
                }

                Section {
                    Layout.fillWidth: true
                    PollSwitch {
                        objectName: "poll-deadline"
                        title: I18n.tr("Ограничить по времени")
                        checked: dialog.plan.deadline
                        onToggled: (on) => dialog.form.set_deadline(on)
                    }
                }
                PollLink {
                    objectName: "poll-deadline-time"
                    visible: dialog.plan.deadline
                    icon: "calendar-clock"
                    text: dialog.plan.when
                    onClicked: dialog.form.pick_deadline()
                }
                Label {
                    objectName: "poll-deadline-note"
                    role: TextRole.Small
                    visible: dialog.plan.deadline
                    Layout.fillWidth: true
                    text: dialog.plan.whenNote
                    wrapMode: Text.Wrap
                }
            }
        }

        // Outside the scrolling part, so that it is seen beside the button it answers.
        ActionFooter {
            Layout.topMargin: 4
            error: dialog.plan.refusal
            errorName: "poll-refusal"
            cancelName: "poll-cancel"
            actionName: "poll-create"
            actionText: I18n.tr("Создать")
            actionEnabled: dialog.plan.valid
            onCancelClicked: dialog.form.cancel()
            onActionClicked: dialog.form.create()
        }
    }
}
