import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The section heading of the moderation, admin and permission forms; callers add the space above.
Text {
    Layout.fillWidth: true
    bottomPadding: 4
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.colors.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.8125)
    font.weight: Font.Medium
}
