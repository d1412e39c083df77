import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// Cancelling the own profile with a changed name: keep editing, drop it, or (with a name) save it.
Dialog {
    id: dialog
    property ProfilesState profiles
    property ProfileForm form
    property bool named
    objectName: "profile-keep"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Сохранить изменения?")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            objectName: "profile-keep-unnamed"
            visible: !dialog.named
            Layout.fillWidth: true
            text: I18n.tr("Введите имя.")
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
                objectName: "profile-keep-editing"
                text: I18n.tr("Продолжить правку")
                onClicked: dialog.form.keep_editing()
            }
            PushButton {
                objectName: "profile-keep-drop"
                text: I18n.tr("Не сохранять")
                onClicked: dialog.form.keep_drop()
            }
            PushButton {
                objectName: "profile-keep-save"
                visible: dialog.named
                style: "primary"
                text: I18n.tr("Сохранить")
                onClicked: dialog.form.keep_save()
            }
        }
    }
}
