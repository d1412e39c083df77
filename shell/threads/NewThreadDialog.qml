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

        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            text: I18n.tr("Новая ветка")
        }
        Field {
            objectName: "thread-title-input"
            Layout.fillWidth: true
            input: dialog.draft.title
        }
        Label {
            role: TextRole.Secondary
            Layout.fillWidth: true
            text: I18n.tr("Ответы уйдут в ветку, а в канале останется её строка.")
            wrapMode: Text.Wrap
            font.pixelSize: Theme.rem(0.8125)
        }
        Label {
            objectName: "thread-error"
            role: TextRole.Error
            Layout.fillWidth: true
            visible: dialog.draft.error !== ""
            text: dialog.draft.error
            wrapMode: Text.Wrap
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
