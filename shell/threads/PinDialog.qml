import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// The pin choices and the unpin question: a title, an optional description and the buttons, "Отмена"
// first. A button closes the dialog, then pins in its way or unpins.
Dialog {
    id: dialog
    property Shell shell
    property string name
    property string title
    property string text
    property var buttons: []
    property var chat
    property var message
    objectName: name
    width: Theme.rem(name === "pin" ? 36 : 27.5)

    contentItem: ColumnLayout {
        objectName: dialog.name
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            visible: dialog.text !== ""
            text: dialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 4
            layoutDirection: Qt.RightToLeft
            spacing: 8
            Repeater {
                model: dialog.buttons.slice().reverse()
                delegate: PushButton {
                    required property var modelData
                    objectName: modelData.id
                    text: modelData.label
                    style: modelData.style
                    onClicked: {
                        const id = modelData.id
                        const how = modelData.how
                        dialog.close()
                        if (id === "unpin-confirm")
                            ThreadsOf.of(dialog.shell).unpin(dialog.chat, dialog.message)
                        else if (how >= 0)
                            ThreadsOf.of(dialog.shell).pin_with(dialog.chat, dialog.message, how)
                    }
                }
            }
        }
    }
}
