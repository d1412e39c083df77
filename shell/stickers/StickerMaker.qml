import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// The sticker maker: the canvas with its brush on the left, the tools, the emoji and the set on the
// right. No close button, and no click outside closes it; Escape is its "Отмена", which asks first when
// something would be lost.
Dialog {
    id: dialog
    objectName: "sticker-maker"
    property StickerEditor editor: null
    readonly property bool escapable: false
    signal escaped()
    onEscaped: if (dialog.editor) dialog.editor.cancel()
    width: 720

    component Choice: PushButton {
        property bool chosen: false
        style: chosen ? ButtonStyle.Primary : ButtonStyle.Secondary
    }
    component Caption: Label {
        role: TextRole.Caption
        color: Theme.colors.textSecondary
    }

    contentItem: Column {
        spacing: 16

        Label {
            role: TextRole.Title
            objectName: "sticker-maker-title"
            text: I18n.tr("Новый стикер")
        }

        Row {
            spacing: 20
            Rectangle {
                id: box
                objectName: "sticker-canvas"
                width: 320
                height: 320
                radius: 12
                clip: true
                color: "transparent"
                Picture {
                    anchors.fill: parent
                    image: dialog.editor ? dialog.editor.preview : undefined
                    radius: 12
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.CrossCursor
                    onPressed: mouse => dialog.editor.press(mouse.x, mouse.y)
                    onPositionChanged: mouse => dialog.editor.move(mouse.x, mouse.y, (mouse.buttons & Qt.LeftButton) !== 0)
                    onReleased: dialog.editor.release()
                }
            }
            Column {
                width: dialog.availableWidth - box.width - 20
                spacing: 10
                Caption { text: I18n.tr("Кисть") }
                Flow {
                    width: parent.width
                    spacing: 6
                    Choice {
                        objectName: "tool-erase"
                        text: I18n.tr("Ластик")
                        chosen: dialog.editor && dialog.editor.erasing
                        onClicked: dialog.editor.set_erasing(true)
                    }
                    Choice {
                        objectName: "tool-restore"
                        text: I18n.tr("Вернуть")
                        chosen: dialog.editor && !dialog.editor.erasing
                        onClicked: dialog.editor.set_erasing(false)
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    // fixed: the maker's brushes
                    Repeater {
                        model: dialog.editor ? dialog.editor.brushes : []
                        Choice {
                            required property string modelData
                            required property int index
                            objectName: "brush-" + index
                            text: modelData
                            chosen: dialog.editor.brush === index
                            onClicked: dialog.editor.set_brush(index)
                        }
                    }
                }
                PushButton {
                    objectName: "sticker-undo"
                    text: I18n.tr("Отменить шаг")
                    enabled: dialog.editor && dialog.editor.canUndo
                    onClicked: dialog.editor.undo()
                }
                Item {
                    width: parent.width
                    height: outline.height
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.tr("Белая обводка")
                    }
                    Toggle {
                        id: outline
                        objectName: "sticker-outline"
                        anchors.right: parent.right
                        checked: dialog.editor && dialog.editor.outline
                        onToggled: dialog.editor.set_outline(checked)
                    }
                }
                Caption { text: I18n.tr("Эмодзи стикера: от 1 до 3") }
                Field {
                    objectName: "sticker-emoji"
                    width: parent.width
                    input: dialog.editor.emojiInput
                }
                Caption { text: I18n.tr("Набор") }
                // A new set or one of the user's own, as many as the server lists: one strip that makes
                // only the choices in view.
                ListView {
                    id: sets
                    objectName: "sticker-sets"
                    width: parent.width
                    height: sets.currentItem ? sets.currentItem.implicitHeight + 8 : 0
                    orientation: ListView.Horizontal
                    spacing: 6
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Controls.ScrollBar.horizontal: Scroller {}
                    model: dialog.editor ? dialog.editor.choices : []
                    delegate: Choice {
                        required property string modelData
                        required property int index
                        objectName: "into-" + index
                        text: modelData
                        chosen: dialog.editor.chosen === index
                        onClicked: dialog.editor.choose(index)
                    }
                }
                Field {
                    objectName: "sticker-set-name"
                    visible: dialog.editor && dialog.editor.chosen === 0
                    width: parent.width
                    input: dialog.editor.nameInput
                }
                Label {
                    role: TextRole.Error
                    objectName: "sticker-nothing-left"
                    visible: dialog.editor && dialog.editor.nothingLeft
                    width: parent.width
                    text: I18n.tr("От картинки ничего не осталось: верните часть кистью.")
                    wrapMode: Text.Wrap
                }
                Label {
                    role: TextRole.Error
                    objectName: "sticker-error"
                    visible: dialog.editor && dialog.editor.error !== ""
                    width: parent.width
                    text: dialog.editor ? dialog.editor.error : ""
                    wrapMode: Text.Wrap
                }
            }
        }

        ActionFooter {
            width: parent.width
            cancelName: "sticker-cancel"
            actionName: "sticker-save"
            actionText: I18n.tr("Сохранить")
            actionEnabled: dialog.editor && !dialog.editor.saveDisabled
            busy: dialog.editor && dialog.editor.saving
            onCancelClicked: dialog.editor.cancel()
            onActionClicked: dialog.editor.save()
            // Why Save is dimmed.
            leading: Caption {
                objectName: "sticker-save-why"
                visible: text !== ""
                Layout.fillWidth: true
                Layout.rightMargin: 4
                text: dialog.editor ? dialog.editor.saveWhy : ""
                wrapMode: Text.Wrap
            }
        }
    }
}
