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
        Label {
            Layout.fillWidth: true
            text: I18n.tr("Выйти из аккаунта?")
            role: TextRole.Title
        }
        Label {
            Layout.fillWidth: true
            text: I18n.tr("Чаты исчезнут с этого компьютера. На сервере и других устройствах они останутся.")
            role: TextRole.Secondary
            wrapMode: Text.Wrap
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
                style: ButtonStyle.Destructive
                text: I18n.tr("Выйти")
                onClicked: dialog.dock.sign_out_confirmed()
            }
        }
    }
}
