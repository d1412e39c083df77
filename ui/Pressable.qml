import QtQuick
import Wemb.Ui

// The base of a clickable thing its caller draws (a list's row, a tab, a chip, a small button): the
// pointing hand and `hovered` under the pointer; a click, or Enter or Space while the keyboard is on it,
// reports `clicked`. Tab reaches it and a ring shows while it has the keyboard. With `taps` off the
// caller turns a press into `clicked` itself (a MouseArea that must hold the press from what lies under
// it). Announced as a button named `label`; with `clickable` off it is plain text, which Tab passes by.
Rectangle {
    id: pressable
    property bool clickable: true
    property bool taps: true
    property string label
    // A row of this list: the list is one stop of Tab's round, which comes into it on its `current` row
    // (else the first in view); Up and Down walk its rows, and Tab leaves it.
    property Item arrowScope: null
    property bool current: false
    // The ring's distance out from the edge: 0 draws it inside, for rows a clipping list fills. A caller
    // that rings a part of its own (a face's tile) turns `ringed` off.
    property real ringGap: 0
    property bool ringed: true
    // A secondary click, or the menu key while the keyboard is on it, asks for its menu.
    property bool menus: false
    readonly property bool hovered: hover.hovered
    signal clicked()
    signal menuAsked(real x, real y)

    color: "transparent"
    radius: 8
    activeFocusOnTab: clickable && enabled
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label
    Accessible.focusable: clickable
    Accessible.onPressAction: if (pressable.clickable) pressable.clicked()

    Keys.onPressed: (event) => {
        if (!pressable.clickable)
            return
        if (Input.plainEnter(event.key, event.modifiers)
                || (event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier)) {
            event.accepted = true
            pressable.clicked()
        } else if (pressable.menus && (event.key === Qt.Key_Menu
                                       || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier))) {
            event.accepted = true
            pressable.menuAsked(pressable.width / 2, pressable.height / 2)
        } else if (pressable.arrowScope && event.modifiers === Qt.NoModifier
                   && (event.key === Qt.Key_Up || event.key === Qt.Key_Down)) {
            event.accepted = Focus.step(pressable, pressable.arrowScope, event.key === Qt.Key_Down)
        } else if (pressable.arrowScope && (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                   && (event.modifiers & (Qt.ControlModifier | Qt.AltModifier)) === 0) {
            const back = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
            event.accepted = Focus.leave(pressable, pressable.arrowScope, !back)
        }
    }

    HoverHandler {
        id: hover
        enabled: pressable.clickable
        cursorShape: Qt.PointingHandCursor
    }
    // One handler takes both buttons, and the ring is made the first time the keyboard comes: a long
    // list makes a screenful of these at once, and most of its rows never have the keyboard.
    TapHandler {
        enabled: pressable.clickable && (pressable.taps || pressable.menus)
        acceptedButtons: !pressable.menus ? Qt.LeftButton
                       : pressable.taps ? Qt.LeftButton | Qt.RightButton : Qt.RightButton
        onTapped: (point, button) => {
            if (button === Qt.RightButton)
                pressable.menuAsked(point.position.x, point.position.y)
            else
                pressable.clicked()
        }
    }
    readonly property bool keyed: pressable.ringed && pressable.activeFocus
    property Item ringItem: null
    onKeyedChanged: if (pressable.keyed && !pressable.ringItem) pressable.ringItem = ring.createObject(pressable)
    Component {
        id: ring
        FocusRing {
            shown: pressable.keyed
            corner: pressable.radius
            gap: pressable.ringGap
        }
    }
}
