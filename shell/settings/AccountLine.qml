import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Profiles

// A row of the account views: the label above its value in a rounded box, and the caller's button at
// the end.
Rectangle {
    id: box
    property alias title: line.title
    property alias value: line.value
    default property alias control: line.control
    implicitHeight: line.implicitHeight + 12
    radius: 12
    color: Theme.colors.tint

    ProfileLine {
        id: line
        objectName: box.objectName
        x: 12
        y: 6
        width: box.width - 24
        height: box.height - 12
    }
}
