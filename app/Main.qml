import QtQuick
import Wemb.Ui

// The window's root: the kit's root around the app root's view.
WindowRoot {
    id: root
    objectName: "root"
    required property var app

    AppView {
        anchors.fill: parent
        app: root.app
    }
}
