import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// A built-in animation in a square; every copy of one looping animation shows the same frame. It moves
// only while shown in a window on screen with animations on, and stands on its middle frame otherwise.
// A scene (`hoverPlays`) rests there and plays while the pointer is on it.
LottieFrame {
    id: lottie
    property real size: 64
    width: size
    height: size
    hovered: pointer.hovered

    HoverHandler { id: pointer; enabled: lottie.hoverPlays }

    NumberAnimation on tick {
        from: 0
        to: 1
        duration: 1000
        loops: Animation.Infinite
        running: Motion.on && lottie.visible && lottie.known && lottie.playing
                 && lottie.Window.visibility !== Window.Hidden && lottie.Window.visibility !== Window.Minimized
    }
}
