import QtQuick
import Wemb.Ui

// The line above the first unread message.
Item {
    id: divider
    objectName: "unread-divider"
    implicitHeight: visible ? label.implicitHeight + 16 : 0
    height: implicitHeight

    Row {
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 12

        Rectangle {
            width: (parent.width - label.implicitWidth - 24) / 2
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.alpha(Theme.colors.link, 0.35)
        }
        Label {
            id: label
            role: TextRole.Tag
            text: I18n.tr("Непрочитанные сообщения")
            color: Theme.colors.link
        }
        Rectangle {
            width: (parent.width - label.implicitWidth - 24) / 2
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.alpha(Theme.colors.link, 0.35)
        }
    }
}
