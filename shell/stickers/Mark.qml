import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// A composer button's 24-pixel mark in one colour; play() runs it once from its first frame, and it
// moves only while it plays, shown, with animations on.
MarkFrame {
    id: mark
    width: 24
    height: 24

    NumberAnimation on tick {
        from: 0
        to: 1
        duration: 1000
        loops: Animation.Infinite
        running: Motion.on && mark.playing && mark.visible
                 && mark.Window.visibility !== Window.Hidden && mark.Window.visibility !== Window.Minimized
    }
}
