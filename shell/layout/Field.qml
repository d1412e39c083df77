import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// A single-line input of the shell: the field shows the input's text and reports the user's changes.
TextField {
    id: field
    required property TextInput input
    text: input.text
    placeholderText: input.placeholder
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    color: Theme.colors.text
    placeholderTextColor: Theme.colors.faint
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    background: Rectangle {
        radius: 8
        color: Theme.colors.control
        border.width: field.activeFocus ? 1 : 0
        border.color: Theme.colors.accent
    }

    onTextEdited: field.input.edited(text, cursorPosition)
    onCursorPositionChanged: field.input.moved(cursorPosition, cursorPosition === selectionStart ? selectionEnd : selectionStart)
    onActiveFocusChanged: field.input.focus_changed(activeFocus)
    onAccepted: field.input.enter(false, false)

    Connections {
        target: field.input
        function onFocus_requested() { field.forceActiveFocus() }
        function onSelection_requested(cursor, anchor) { field.select(anchor, cursor) }
    }
}
