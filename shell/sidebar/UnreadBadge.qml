import QtQuick
import Wemb.Ui

// The unread counter pill: the count in full; the accent colours, or the neutral ones when muted.
Rectangle {
    id: badge
    property string text
    property bool muted: false
    implicitWidth: Math.max(Theme.rem(1.25), digits.width + 8)
    implicitHeight: Theme.rem(1.25)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: muted ? Theme.colors.control : Theme.colors.accent

    Tabular {
        id: digits
        role: TextRole.Tag
        anchors.centerIn: parent
        text: badge.text
        color: badge.muted ? Theme.colors.textSecondary : Theme.colors.onAccent
    }
}
