import QtQuick
import Wemb.Ui

// The name at the head of a person's menu: a label that cannot be chosen.
Item {
    id: entry
    property string text
    implicitWidth: label.implicitWidth + 26
    implicitHeight: Theme.rem(2)

    Label {
        id: label
        role: TextRole.Heading
        x: 10
        width: parent.width - 26
        anchors.verticalCenter: parent.verticalCenter
        text: entry.text
        elide: Text.ElideRight
        color: Theme.colors.textSecondary
    }
}
