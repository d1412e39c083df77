import QtQuick
import Wemb.Ui

// A one-shot animation keyed by a value: it runs again whenever `key` changes; without motion it takes
// no time. Every frame of a running animation redraws the whole window, so it runs for a change only:
// not for the key it is made with, not for a binding that gives the same key again, and not while its
// target is hidden.
NumberAnimation {
    id: shot
    property var key
    property int length: 200
    property var seen
    property bool made: false
    duration: Motion.duration(length)
    easing.type: Easing.OutQuint
    onKeyChanged: {
        if (key === seen)
            return
        seen = key
        if (!made)
            return
        if (shot.target && shot.target.visible === false) {
            if (shot.running)
                shot.complete()
            return
        }
        restart()
    }
    Component.onCompleted: made = true
}
