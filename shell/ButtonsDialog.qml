import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A confirmation whose buttons the area lists ({id, label, style, action}, shell::dialog_button), cancel
// first: the title, an optional text, then the buttons from the right end, wrapping when they do not
// fit on one line. A press hands the button's action back through `chosen`.
Dialog {
    id: dialog
    property string name
    property string title
    property string text
    property var buttons: []
    // Wider where the buttons are many or long.
    property real widthRem: 27.5
    signal chosen(string action)
    objectName: name
    width: Theme.rem(widthRem)

    contentItem: ColumnLayout {
        // The dialog's name on an item, where the views' lookups find it.
        objectName: dialog.name
        spacing: 12

        Label {
            Layout.fillWidth: true
            role: TextRole.Title
            wrapMode: Text.Wrap
            text: dialog.title
        }
        Label {
            Layout.fillWidth: true
            visible: dialog.text !== ""
            role: TextRole.Secondary
            wrapMode: Text.Wrap
            text: dialog.text
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 4
            layoutDirection: Qt.RightToLeft
            spacing: 8

            // Right to left: the last button stands at the right end.
            // fixed: the buttons the area gives its confirmation
            Repeater {
                model: dialog.buttons.slice().reverse()
                delegate: PushButton {
                    required property var modelData
                    objectName: modelData.id
                    text: modelData.label
                    style: modelData.style
                    onClicked: dialog.chosen(modelData.action)
                }
            }
        }
    }
}
