import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The thread column's composer card: the chat composer's attach, emoji and sticker and voice buttons
// around the thread's input, all of them for the open thread; while a voice message is recorded for
// the thread, its recording bar. Enter sends the text.
Floating {
    id: card
    objectName: "thread-composer-card"
    required property Shell shell
    readonly property ComposerBarState view: ComposerBarOf.of(shell)
    readonly property composerPlan plan: view.thread_composer(view.revision)
    height: plan.recordingHere ? 48 : field.height + 8
    radius: 22

    // Made when a recording first starts here.
    ShownLoader {
        visible: card.plan.recordingHere
        wanted: card.plan.recordingHere
        x: 4
        width: parent.width - 8
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: RecordingBar {
            voice: card.view.voice()
        }
    }

    MarkButton {
        id: attach
        objectName: "thread-attach"
        visible: !card.plan.recordingHere
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        label: I18n.tr("Прикрепить")
        mark: "composer-plus"
        onActivated: card.view.thread_attach_clicked()
    }
    Field {
        id: field
        objectName: "thread-input"
        visible: !card.plan.recordingHere
        anchors.left: attach.right
        anchors.leftMargin: 2
        anchors.right: right.left
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        input: card.shell.threadInput
        background: null
    }
    Row {
        id: right
        visible: !card.plan.recordingHere
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        StickersButton {
            objectName: "thread-stickers"
            visible: card.plan.stickers
            view: card.view
            chat: card.shell.conversationId
            inThread: true
            onActivated: card.view.thread_stickers_clicked()
        }
        MarkButton {
            objectName: "thread-record"
            visible: card.plan.record
            label: I18n.tr("Записать голосовое сообщение")
            mark: "composer-record"
            onActivated: card.view.thread_record_clicked()
        }
    }
}
