import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A note line of the folder editor: small, in the secondary colour.
Label {
    role: TextRole.Secondary
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    font.pixelSize: Theme.rem(0.8125)
}
