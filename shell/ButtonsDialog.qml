import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A confirmation whose buttons the area lists ({id, label, style, action}, shell::dialog_button), cancel
// first: the title, an optional text, then the buttons at the right end, in their order (which is also
// the Tab order, so that the first Tab lands on cancel, not on the action). The dialog widens to keep
// them on one line while the window has room, and they wrap only past that. A press hands the button's
// action, a value of the area's enum, back through `chosen` for the area to read.
Dialog {
    id: dialog
    property string name
    property string title
    property string text
    property var buttons: []
    // Wider where the buttons are many or long.
    property real widthRem: 27.5
    signal chosen(int action)
    objectName: name
    width: Math.max(Theme.rem(widthRem),
                    Math.min(row.needed + leftPadding + rightPadding,
                             (parent ? parent.width : Theme.rem(widthRem)) - 48))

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
            id: row
            // The buttons' width on one line.
            readonly property real needed: {
                let sum = 0
                for (let i = 0; i < buttonsRepeater.count; ++i) {
                    const b = buttonsRepeater.itemAt(i)
                    if (b)
                        sum += b.implicitWidth + (i > 0 ? spacing : 0)
                }
                return sum
            }
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: Math.min(needed, parent.width)
            Layout.topMargin: 4
            spacing: 8

            // fixed: the buttons the area gives its confirmation
            Repeater {
                id: buttonsRepeater
                model: dialog.buttons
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
