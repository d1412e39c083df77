import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// The sheet of a sticker's set: open at once, it shows the set's title and stickers once they arrive,
// or why the set could not be had.
Dialog {
    id: dialog
    objectName: "sticker-set"
    // Given by the dialog stack as the dialog is made.
    property StickerSheet sheet: null
    width: Theme.rem(26)

    contentItem: Column {
        spacing: 12

        Text {
            objectName: "sticker-set-title"
            text: !dialog.sheet ? "" : dialog.sheet.loading ? I18n.tr("Загрузка…")
                  : dialog.sheet.failure !== "" ? I18n.tr("Стикеры") : dialog.sheet.title
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            objectName: "sticker-set-failure"
            visible: dialog.sheet && dialog.sheet.failure !== ""
            width: parent.width
            text: dialog.sheet ? dialog.sheet.failure : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: dialog.sheet ? dialog.sheet.emoji : []
                EmojiPicture {
                    required property string modelData
                    text: modelData
                    size: 40
                }
            }
        }
        PushButton {
            objectName: "sticker-set-close"
            anchors.right: parent.right
            text: I18n.tr("Закрыть")
            onClicked: dialog.close()
        }
    }
}
