import QtQuick

// A view the first screen does not show: made the first time it is to be shown and kept after, so that
// neither its items nor, when it comes from a file, its type are built before the first frame.
Loader {
    id: later
    // Whether the view is to be shown now.
    required property bool wanted
    // The view's file (relative to this folder's files, as Qt.resolvedUrl gives it) and its properties
    // at creation; without a file, the loader's sourceComponent.
    property url file
    property var initial: ({})
    active: false

    function make() {
        if (!later.wanted || later.active)
            return
        if (later.file.toString() !== "")
            later.setSource(later.file, later.initial)
        later.active = true
    }
    onWantedChanged: later.make()
    Component.onCompleted: later.make()
}
