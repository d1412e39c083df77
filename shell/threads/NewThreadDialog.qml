import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// "Новая ветка": the title input with its hint and the last failure, "Отмена" and "Создать ветку".
Dialog {
    id: dialog
    property Shell shell
    property NewThread draft
    objectName: "new-thread"
    width: Theme.rem(27.5)

    Connections {
        target: dialog.draft
        function onFinished() { dialog.close() }
    }

    contentItem: ColumnLayout {
        objectName: "new-thread"
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: I18n.tr("Новая ветка")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Field {
            objectName: "thread-title-input"
            Layout.fillWidth: true
            input: dialog.draft.title
        }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Ответы уйдут в ветку, а в канале останется её строка.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        Text {
            objectName: "thread-error"
            Layout.fillWidth: true
            visible: dialog.draft.error !== ""
            text: dialog.draft.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.error
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            PushButton {
                objectName: "thread-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.close()
            }
            PushButton {
                objectName: "thread-create"
                text: I18n.tr("Создать ветку")
                style: ButtonStyle.Primary
                onClicked: dialog.draft.create()
            }
        }
    }
}
