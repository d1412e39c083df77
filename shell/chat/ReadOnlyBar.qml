import QtQuick
import Wemb.Ui
import Wemb.Shell

// In the composer's place where the user may not write: why not.
Item {
    id: bar
    objectName: "read-only"
    property string text
    implicitHeight: words.implicitHeight + 32

    Label {
        id: words
        role: TextRole.Caption
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        horizontalAlignment: Text.AlignHCenter
        text: bar.text
        wrapMode: Text.Wrap
    }
}
