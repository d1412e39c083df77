import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The reader of a long text: its pages in a list, so that only the pages in sight are laid out and
// painted; the runs are byte ranges of the whole text, as the styled text item takes them.
ListView {
    id: reader
    // The pages shown: by default its own, of `text` and `runs`; a holder of a long text gives its own
    // model, which takes the text from C++ so that it never becomes a script string.
    property TextPages pages: own
    property alias text: own.text
    property alias runs: own.runs
    property font font
    property color color: Theme.colors.text
    property color linkColor: Theme.colors.accent
    property real lineSpacing: 0
    // A click on a clickable run: its byte range in the whole text.
    signal activated(int start, int length)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: pages
    ScrollBar.vertical: Scroller {}
    TextPages { id: own }
    delegate: StyledText {
        required property var model
        required property int index
        objectName: "page-" + index
        width: ListView.view.width
        height: implicitHeight
        text: model.text
        runs: model.runs
        font: reader.font
        color: reader.color
        linkColor: reader.linkColor
        lineSpacing: reader.lineSpacing
        onActivated: (from, length) => reader.activated(model.start + from, length)
    }
}
