import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// Asked before a sticker maker with changes closes.
Dialog {
    id: dialog
    objectName: "discard-sticker"
    property StickerEditor editor: null
    width: Theme.rem(32.5)

    contentItem: Column {
        spacing: 12
        Label {
            role: TextRole.Title
            text: I18n.tr("Не сохранять стикер?")
        }
        Label {
            role: TextRole.Note
            width: parent.width
            text: I18n.tr("Стёртое и введённое пропадёт.")
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PushButton {
                objectName: "discard-keep"
                text: I18n.tr("Продолжить")
                onClicked: dialog.close()
            }
            PushButton {
                objectName: "discard-yes"
                text: I18n.tr("Не сохранять")
                style: ButtonStyle.Destructive
                onClicked: dialog.editor.discard()
            }
        }
    }
}
