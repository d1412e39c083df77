import QtQuick
import Wemb.Ui
import Wemb.Shell

// The composer bar's place: the growing message input. Enter sends, Shift+Enter breaks the line; Tab
// takes a mention candidate and Up edits the last message (the key context "Composer").
Rectangle {
    id: bar
    objectName: "composer-bar"
    required property Shell shell
    readonly property TextInput input: shell.composer
    height: box.height + 24
    color: Theme.colors.panel

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.colors.border
    }

    Rectangle {
        anchors.fill: box
        anchors.margins: -2
        radius: 10
        color: Theme.colors.control
    }

    TextBox {
        id: box
        objectName: "composer"
        KeyContext.name: "Composer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        maxRows: bar.input.maxRows
        text: bar.input.text
        placeholderText: bar.input.placeholder
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.9375)
        area.color: Theme.colors.text
        area.placeholderTextColor: Theme.colors.faint
        onSubmitted: bar.input.enter(false, false)
        // A chat that opens shows its composer with the focus.
        Component.onCompleted: box.area.forceActiveFocus()

        // The cursor settles after the text: the change is reported once both are in.
        function report() { bar.input.edited(area.text, area.cursorPosition) }
        Connections {
            target: box.area
            function onTextChanged() { if (box.area.text !== bar.input.text) Qt.callLater(box.report) }
            function onCursorPositionChanged() { bar.input.moved(box.area.cursorPosition, box.area.cursorPosition === box.area.selectionStart ? box.area.selectionEnd : box.area.selectionStart) }
            function onSelectionEndChanged() { bar.input.moved(box.area.cursorPosition, box.area.cursorPosition === box.area.selectionStart ? box.area.selectionEnd : box.area.selectionStart) }
            function onActiveFocusChanged() { bar.input.focus_changed(box.area.activeFocus) }
        }
        Connections {
            target: bar.input
            function onFocus_requested() { box.area.forceActiveFocus() }
            function onSelection_requested(cursor, anchor) { box.area.select(anchor, cursor) }
        }
    }
}
