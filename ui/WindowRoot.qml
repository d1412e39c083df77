import QtQuick

// The root of a window's content: the view it shows fills it.
Item {
    id: root
    objectName: "window-root"
    default property alias content: body.data

    Item {
        id: body
        anchors.fill: parent
    }
}
