import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// A multi-line input of the shell that grows with its text from `minRows` to `maxRows` rows; Enter
// breaks the line.
Rectangle {
    id: field
    required property TextInput input
    property int minRows: 3
    property int maxRows: 8
    Layout.fillWidth: true
    implicitHeight: box.implicitHeight + 12
    radius: 8
    color: Theme.colors.control
    TextBox {
        id: box
        objectName: field.objectName + "-box"
        anchors.fill: parent
        anchors.margins: 6
        maxRows: field.maxRows
        implicitHeight: Math.max(Input.height(area.lineCount, field.maxRows, 18, area.topPadding + area.bottomPadding),
                                 Input.height(field.minRows, field.maxRows, 18, area.topPadding + area.bottomPadding))
        text: field.input.text
        placeholderText: field.input.placeholder
        onSubmitted: area.insert(area.cursorPosition, "\n")
        Connections {
            target: box.area
            function onTextChanged() {
                if (box.area.text !== field.input.text)
                    field.input.edited(box.area.text, box.area.cursorPosition)
            }
        }
        Connections {
            target: field.input
            function onFocus_requested() { box.area.forceActiveFocus() }
        }
    }
}
