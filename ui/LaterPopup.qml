import QtQuick

// A popup its view does not show at first: made under its owner the first time it is wanted and kept
// after, so that its items are not built with every view that could open it. The popup's component keeps
// its bindings to the view, its visibility among them.
QtObject {
    id: later
    required property bool wanted
    required property Component popup
    required property Item owner
    property QtObject made: null

    function make() {
        if (later.wanted && !later.made)
            later.made = later.popup.createObject(later.owner)
    }
    onWantedChanged: later.make()
    Component.onCompleted: later.make()
}
