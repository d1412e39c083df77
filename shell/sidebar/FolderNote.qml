import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A note line of the folder editor: small, in the secondary colour.
Label {
    role: TextRole.Detail
    Layout.fillWidth: true
    wrapMode: Text.Wrap
}
