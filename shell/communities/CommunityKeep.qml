import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// Cancelling the settings editor with changes: keep editing, drop them, or (when they may be sent) save.
Dialog {
    id: dialog
    property GroupsState groups
    property CommunityEdit edit
    property bool savable
    objectName: "community-keep-prompt"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        spacing: 12
        DialogTitle { text: I18n.tr("Сохранить изменения?") }
        Text {
            objectName: "community-keep-why"
            visible: !dialog.savable
            Layout.fillWidth: true
            text: I18n.tr("Чтобы сохранить, нужны название и подходящее имя ссылки.")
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
                objectName: "community-keep-editing"
                text: I18n.tr("Продолжить правку")
                onClicked: dialog.edit.keep_editing()
            }
            PushButton {
                objectName: "community-keep-drop"
                text: I18n.tr("Не сохранять")
                onClicked: dialog.edit.keep_drop()
            }
            PushButton {
                objectName: "community-keep-save"
                visible: dialog.savable
                style: "primary"
                text: I18n.tr("Сохранить")
                onClicked: dialog.edit.keep_save()
            }
        }
    }
}
