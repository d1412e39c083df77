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
        Note {
            Layout.fillWidth: true
            text: I18n.tr("Ответы уйдут в ветку, а в канале останется её строка.")
        }
        ActionFooter {
            Layout.topMargin: 4
            errorName: "thread-error"
            error: dialog.draft.error
            cancelName: "thread-cancel"
            actionName: "thread-create"
            actionText: I18n.tr("Создать ветку")
            onCancelClicked: dialog.close()
            onActionClicked: dialog.draft.create()
        }
    }
}
