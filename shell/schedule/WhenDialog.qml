import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// The day and time picker: a day of the list and a time of day, checked against the clock and the
// caller's lead on every change; the confirm button carries the moment of the last check.
Dialog {
    id: dialog
    required property WhenState when
    property Shell shell
    objectName: "when-dialog"
    width: Theme.rem(22.5)

    contentItem: ColumnLayout {
        objectName: "when"
        spacing: 12

        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: dialog.when.title
            role: TextRole.Title
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                spacing: 4
                Note { text: I18n.tr("День") }
                Choice {
                    id: days
                    objectName: "when-day"
                    Layout.fillWidth: true
                    model: dialog.when.labels
                    currentIndex: dialog.when.day
                    displayText: currentIndex >= 0 ? currentText : I18n.tr("День")
                    onActivated: dialog.when.choose_day(currentText)
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignBottom
                spacing: 4
                Note { text: I18n.tr("Время") }
                LineEdit {
                    id: time
                    objectName: "time-field"
                    implicitWidth: Theme.rem(5.5)
                    implicitHeight: Theme.rem(2)
                    topPadding: 0
                    bottomPadding: 0
                    text: dialog.when.time
                    inputMask: "09:99"
                    horizontalAlignment: Text.AlignHCenter
                    onTextEdited: dialog.when.set_time(text)
                }
            }
        }
        Label {
            objectName: "when-line"
            role: TextRole.Body
            Layout.fillWidth: true
            text: dialog.when.line
            wrapMode: Text.Wrap
            color: dialog.when.valid ? Theme.colors.text : Theme.colors.danger
        }
        ActionFooter {
            Layout.topMargin: 0
            cancelName: "when-cancel"
            actionName: "when-done"
            actionText: dialog.when.doneLabel
            actionEnabled: dialog.when.valid
            onCancelClicked: dialog.when.cancel()
            onActionClicked: dialog.when.done()
        }
    }
}
