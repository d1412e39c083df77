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
        Text {
            text: I18n.tr("Не сохранять стикер?")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            text: I18n.tr("Стёртое и введённое пропадёт.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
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
