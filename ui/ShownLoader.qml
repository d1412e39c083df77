import QtQuick

// A view the first screen does not show: made the first time it is to be shown and kept after, so that
// neither its items nor, when it comes from a file, its type are built before they are needed. Without a
// size of its own the loader takes the view's, and no height while there is none.
Loader {
    id: later
    // Whether the view is to be shown now; once made it stays, whatever this says later. The binding
    // must not read the loader's `active`: making the view changes it inside this property's own change.
    required property bool wanted
    // The view's file (as Qt.resolvedUrl gives it where the loader is written) and its properties at
    // creation; without a file, the loader's sourceComponent.
    property url file
    property var initial
    active: false

    function make() {
        if (!later.wanted || later.active)
            return
        if (later.file.toString() !== "")
            later.setSource(later.file, later.initial ?? {})
        later.active = true
    }
    onWantedChanged: later.make()
    Component.onCompleted: later.make()
}
