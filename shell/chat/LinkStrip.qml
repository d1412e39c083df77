import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The preview card of the link being written; the close button sends the next message without it.
Item {
    id: strip
    objectName: "link-strip"
    required property ComposerStripsState view
    required property string chat
    readonly property var plan: view.link(chat, view.revision)
    visible: plan.shown
    height: visible ? lines.implicitHeight + 8 : 0

    Icon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: lines.verticalCenter
        name: "link"
        size: 16
        color: Theme.colors.accent
    }
    Column {
        id: lines
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: close.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        Label {
            role: TextRole.Label
            width: parent.width
            text: strip.plan.first
            elide: Text.ElideRight
        }
        Label {
            role: TextRole.Detail
            width: parent.width
            text: strip.plan.title
            elide: Text.ElideRight
        }
    }
    ChatButton {
        id: close
        objectName: "link-close"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: lines.verticalCenter
        size: 24
        corner: 6
        label: I18n.tr("Отправить без карточки ссылки")
        iconName: "x"
        iconSize: 16
        onClicked: strip.view.link_close()
    }
}
