import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// A built-in animation looping in a square; every copy of one animation shows the same frame. It moves
// only while shown in a window on screen with animations on, and stands on its middle frame otherwise.
LottieFrame {
    id: lottie
    property real size: 64
    width: size
    height: size

    NumberAnimation on tick {
        from: 0
        to: 1
        duration: 1000
        loops: Animation.Infinite
        running: Motion.on && lottie.visible && lottie.known
                 && lottie.Window.visibility !== Window.Hidden && lottie.Window.visibility !== Window.Minimized
    }
}
