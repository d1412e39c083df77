import QtQuick
import Wemb.Ui

// A one-shot animation keyed by a value: it runs again whenever `key` changes; without motion it takes
// no time.
NumberAnimation {
    id: shot
    property var key
    property int length: 200
    duration: Motion.duration(length)
    easing.type: Easing.OutQuint
    onKeyChanged: restart()
}
