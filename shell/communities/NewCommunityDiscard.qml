import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// Leaving the new-community dialog with something typed: go on, or drop it.
Dialog {
    id: dialog
    property GroupsState groups
    property NewCommunity draft
    objectName: "new-community-discard"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        spacing: 12
        DialogTitle { text: I18n.tr("Не создавать сообщество?") }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Введённое не сохранится.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "community-keep"
                text: I18n.tr("Продолжить")
                onClicked: dialog.draft.keep()
            }
            PushButton {
                objectName: "community-drop"
                style: "danger"
                text: I18n.tr("Не сохранять")
                onClicked: dialog.draft.drop()
            }
        }
    }
}
