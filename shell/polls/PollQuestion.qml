import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Polls

// The discard question over the poll form: "Продолжить редактирование" goes back to the form,
// "Не создавать" closes both.
Dialog {
    id: dialog
    required property PollForm form
    required property string title
    property Shell shell
    objectName: "poll-discard-question"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            PushButton {
                objectName: "poll-keep"
                text: I18n.tr("Продолжить редактирование")
                onClicked: dialog.form.keep()
            }
            PushButton {
                objectName: "poll-discard"
                text: I18n.tr("Не создавать")
                style: ButtonStyle.Destructive
                onClicked: dialog.form.discard()
            }
        }
    }
}
