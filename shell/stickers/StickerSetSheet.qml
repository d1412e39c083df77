import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// The sheet of a sticker's set: its title, its count and all its stickers once the set arrives, and
// the button that adds it to the user's stickers or takes it out.
Dialog {
    id: dialog
    objectName: "sticker-set"
    // Given by the dialog stack as the dialog is made.
    property StickerSetSheetState sheet: null
    width: Theme.rem(27.5)

    contentItem: Column {
        spacing: 12

        Label {
            objectName: "sticker-set-title"
            role: TextRole.Title
            text: dialog.sheet ? dialog.sheet.heading : ""
        }
        Item {
            visible: dialog.sheet && dialog.sheet.loading
            width: parent.width
            height: visible ? 64 + spinner.height : 0
            Spinner {
                id: spinner
                anchors.centerIn: parent
            }
        }
        Label {
            objectName: "sticker-set-failure"
            role: TextRole.Note
            visible: dialog.sheet && dialog.sheet.failed
            width: parent.width
            topPadding: 16
            bottomPadding: 16
            text: I18n.tr("Набор удалён или недоступен.")
            wrapMode: Text.Wrap
        }
        Column {
            visible: dialog.sheet && !dialog.sheet.loading && !dialog.sheet.failed
            width: parent.width
            spacing: 8
            Label {
                objectName: "sticker-set-count"
                role: TextRole.Caption
                text: dialog.sheet ? dialog.sheet.count : ""
            }
            Flickable {
                objectName: "sticker-set-grid"
                width: parent.width
                height: Math.min(360, grid.height)
                contentHeight: grid.height
                clip: true
                Flow {
                    id: grid
                    width: parent.width
                    // capped: kSetStickers, the stickers a set holds
                    Repeater {
                        model: dialog.sheet ? dialog.sheet.files : []
                        Item {
                            required property string modelData
                            required property int index
                            objectName: "sticker-set-cell-" + index
                            width: 88
                            height: 88
                            Picture {
                                anchors.centerIn: parent
                                width: 80
                                height: 80
                                fill: Picture.Contain
                                image: dialog.sheet.picture(parent.modelData, dialog.sheet.revision)
                            }
                        }
                    }
                    // capped: kSetStickers, the stickers a set holds
                    Repeater {
                        model: dialog.sheet ? dialog.sheet.animations : []
                        Item {
                            required property string modelData
                            required property int index
                            objectName: "sticker-set-cell-" + index
                            width: 88
                            height: 88
                            Lottie {
                                anchors.centerIn: parent
                                size: 80
                                // Places of their own, apart from the panel's tiles (from 2^40).
                                key: String(1099511627776 + 300 + parent.index)
                                name: parent.modelData
                            }
                        }
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PushButton {
                objectName: "sticker-set-close"
                text: I18n.tr("Закрыть")
                onClicked: dialog.close()
            }
            PushButton {
                objectName: "sticker-set-keep"
                visible: dialog.sheet && dialog.sheet.keeps
                text: dialog.sheet ? dialog.sheet.keepLabel : ""
                style: dialog.sheet && dialog.sheet.added ? ButtonStyle.Outline : ButtonStyle.Primary
                busy: dialog.sheet && dialog.sheet.busy
                enabled: dialog.sheet && !dialog.sheet.busy
                onClicked: dialog.sheet.keep()
            }
        }
    }
}
