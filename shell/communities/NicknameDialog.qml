import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The member's own nickname in the open community; an empty one removes it.
Dialog {
    id: dialog
    property GroupsState groups
    property CommunityNickname nickname
    objectName: "nickname-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        DialogTitle { text: I18n.tr("Мой ник") }
        Field {
            objectName: "nickname-input"
            Layout.fillWidth: true
            input: dialog.nickname.input
        }
        Note {
            objectName: "nickname-note"
            Layout.fillWidth: true
            color: dialog.nickname.tooLong ? Theme.colors.danger : Theme.colors.textMuted
            text: dialog.nickname.note
        }
        Text {
            objectName: "nickname-failure"
            visible: dialog.nickname.failure !== ""
            Layout.fillWidth: true
            text: dialog.nickname.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "nickname-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.nickname.cancel()
            }
            PushButton {
                objectName: "nickname-save"
                style: "primary"
                text: I18n.tr("Сохранить")
                enabled: !dialog.nickname.blocked
                onClicked: dialog.nickname.save()
            }
        }
    }
}
