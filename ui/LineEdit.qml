import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's single-line input: the theme's field colours, an accent edge while it has the focus.
TextField {
    id: field
    // The TextRole of its text.
    property int textRole: TextRole.Body
    font: Theme.textFont(textRole)
    color: Theme.colors.text
    placeholderTextColor: Theme.colors.faint
    selectionColor: Theme.colors.accentTintStrong
    selectedTextColor: Theme.colors.text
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
}
