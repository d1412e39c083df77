import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A caption over a part of the profile views.
Label {
    Layout.fillWidth: true
    Layout.topMargin: 4
    role: TextRole.Heading
    elide: Text.ElideRight
}
