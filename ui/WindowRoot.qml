import QtQuick
import Wemb.Ui

// The root of a window's content: the view it shows fills it; toasts and dialogs show over it.
RootItem {
    id: root
    objectName: "window-root"
    default property alias content: body.data

    Item {
        id: body
        anchors.fill: parent
    }

    ToastList {
        objectName: "toasts"
        model: root.toasts
        z: 100
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Above a chat's composer bar, so that a toast never covers what is being typed.
        anchors.bottomMargin: 88
    }
}
