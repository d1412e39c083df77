import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// The question before a friend is removed.
Dialog {
    id: dialog
    property HomeState home
    property string account
    property string text
    objectName: "remove-friend"
    width: Theme.rem(26)

    contentItem: ColumnLayout {
        objectName: "remove-friend-body"
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: I18n.tr("Удалить из друзей?")
            role: TextRole.Title
        }
        Label {
            Layout.fillWidth: true
            text: dialog.text
            role: TextRole.Secondary
            wrapMode: Text.Wrap
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            PushButton {
                objectName: "confirm-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.close()
            }
            PushButton {
                objectName: "confirm-action"
                style: ButtonStyle.Destructive
                text: I18n.tr("Удалить")
                onClicked: dialog.home.confirmed(dialog.account)
            }
        }
    }
}
