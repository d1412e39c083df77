import QtQuick
import Wemb.Ui

// The base of a clickable row or small button: filled while hovered and announced as a button named
// `label`; Tab reaches it and Enter or Space press it. The row turns a pointer's press into `clicked`
// itself, as a MouseArea where it must hold the press from what lies under it. With `clickable` off it
// is plain, unfilled text to the reader.
Pressable {
    taps: false
    color: clickable && hovered ? Theme.colors.controlHover : "transparent"
}
