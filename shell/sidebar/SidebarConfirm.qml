import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// A confirmation of the sidebar: its title, an optional text and its buttons, cancel first. A button
// closes the confirmation and hands its action to the sidebar.
Dialog {
    id: dialog
    property SidebarState sidebar
    property string name
    property string title
    property string text
    property var buttons
    property var args
    objectName: name
    width: Theme.rem(name === "folder-leave" ? 32.5 : 27.5)

    contentItem: ColumnLayout {
        // The dialog's name on an item, where the views' lookups find it.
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

            // Right to left: the last button stands at the right end.
            Repeater {
                model: dialog.buttons.slice().reverse()
                delegate: PushButton {
                    required property var modelData
                    objectName: modelData.id
                    text: modelData.label
                    style: modelData.style
                    onClicked: dialog.sidebar.confirmed(modelData.action, dialog.args)
                }
            }
        }
    }
}
