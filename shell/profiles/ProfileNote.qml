import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A note of the profile views: small, muted, wrapped.
Label {
    Layout.fillWidth: true
    role: TextRole.Caption
    wrapMode: Text.Wrap
}
