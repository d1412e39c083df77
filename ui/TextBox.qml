import QtQuick
import Wemb.Ui
import QtQuick.Controls

// A multi-line text input: Enter sends, Shift+Enter breaks the line, Tab and Shift+Tab move the keyboard
// on and back (Ctrl+Tab types a tab), and the box grows with its lines up to `maxRows`, then scrolls.
Item {
    id: box
    property int maxRows: 6
    // The TextRole of its text.
    property int textRole: TextRole.Body
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias font: area.font
    property alias area: area
    // Offered the paste first: true when it took the clipboard, so that no text goes in.
    property var pasteHook: null
    signal submitted(string text)

    implicitWidth: 240
    implicitHeight: Input.height(area.lineCount, maxRows, metrics.lineSpacing, area.topPadding + area.bottomPadding)

    FontMetrics {
        id: metrics
        font: area.font
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: area.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: Scroller {}

        TextArea.flickable: TextArea {
            id: area
            objectName: box.objectName + "-area"
            wrapMode: TextArea.Wrap
            textFormat: TextEdit.PlainText
            font: Theme.textFont(box.textRole)
            color: Theme.colors.text
            placeholderTextColor: Theme.colors.faint
            focus: true
            background: null
            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.Paste) && box.pasteHook && box.pasteHook()) {
                    event.accepted = true
                    return
                }
                if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    event.accepted = true
                    if (event.key === Qt.Key_Tab && Input.tabTypes(event.modifiers)) {
                        area.insert(area.cursorPosition, "\t")
                    } else {
                        const back = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
                        const next = area.nextItemInFocusChain(!back)
                        if (next)
                            next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
                    }
                    return
                }
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                event.accepted = true
                if (Input.enterSends(event.modifiers))
                    box.submitted(area.text)
                else
                    area.insert(area.cursorPosition, "\n")
            }
        }
    }
}
