import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Dock

// The question before signing out.
Dialog {
    id: dialog
    property DockState dock
    objectName: "sign-out"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "sign-out-body"
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Выйти из аккаунта?")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Чаты исчезнут с этого компьютера. На сервере и других устройствах они останутся.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            PushButton {
                objectName: "sign-out-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.dock.sign_out_cancelled()
            }
            PushButton {
                objectName: "sign-out-confirm"
                style: "danger"
                text: I18n.tr("Выйти")
                onClicked: dialog.dock.sign_out_confirmed()
            }
        }
    }
}
