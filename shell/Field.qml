import QtQuick
import Wemb.Ui
import Wemb.Shell

// A single-line input of the shell: the field shows the input's text and reports the user's changes.
LineEdit {
    id: field
    required property TextInput input
    text: input.text
    placeholderText: input.placeholder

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
