import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages

// The delete confirmation of a message, an album or the selected messages: title, an optional text, and
// its buttons, cancel first.
Dialog {
    id: dialog
    property MessageActions actions
    property string name
    property string title
    property string text
    property var buttons: []
    objectName: name
    width: Theme.rem(27.5)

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
                    onClicked: modelData.action === "" ? dialog.actions.close_dialogs(1)
                                                       : dialog.actions.confirmed(modelData.action)
                }
            }
        }
    }
}
