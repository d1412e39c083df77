import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Removing a member from a group: only removing, or blocking as well.
Dialog {
    id: dialog
    property GroupsState groups
    property double chat
    property double user
    property string title
    objectName: "remove-member"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        objectName: "remove-member-body"
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Исключённый может вернуться по приглашению. Заблокированного нельзя будет снова добавить, пока его не уберут из удалённых пользователей.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "remove-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.groups.remove_cancel()
            }
            PushButton {
                objectName: "remove-ban"
                style: "danger"
                text: I18n.tr("Заблокировать и исключить")
                onClicked: dialog.groups.remove_chosen(dialog.chat, dialog.user, true)
            }
            PushButton {
                objectName: "remove-only"
                style: "danger"
                text: I18n.tr("Исключить")
                onClicked: dialog.groups.remove_chosen(dialog.chat, dialog.user, false)
            }
        }
    }
}
