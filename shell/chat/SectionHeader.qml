import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The header of a community section: its icon, name and topic, then search, threads and members.
Rectangle {
    id: header
    objectName: "section-header"
    required property Shell shell
    required property ChatHeaderState view
    required property string chat
    required property var plan
    readonly property var threads: view.threads(chat, view.revision)
    height: Theme.rem(3.5)
    color: "transparent"

    EdgeLine {}
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: buttons.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        clip: true
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: header.plan.feed ? "megaphone" : "hash"
            size: 18
            color: Theme.colors.textMuted
        }
        Label {
            id: name
            role: TextRole.Name
            anchors.verticalCenter: parent.verticalCenter
            text: header.plan.sectionName
        }
        Label {
            role: TextRole.Caption
            anchors.verticalCenter: parent.verticalCenter
            visible: header.plan.topic !== ""
            width: Math.max(0, Math.min(implicitWidth, parent.width - name.width - 44))
            leftPadding: 8
            text: header.plan.topic
            elide: Text.ElideRight
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        SearchButton { shell: header.shell; view: header.view }
        ChatButton {
            objectName: "threads-toggle"
            visible: header.threads.shown
            label: header.threads.label
            iconName: "messages-square"
            iconColor: header.threads.open ? Theme.colors.text : Theme.colors.textMuted
            onClicked: header.view.threads_toggle(header.chat)
        }
        ChatButton {
            objectName: "members-toggle"
            label: header.shell.column === Shell.Members ? I18n.tr("Скрыть участников") : I18n.tr("Показать участников")
            iconName: "users"
            iconColor: header.shell.column === Shell.Members ? Theme.colors.text : Theme.colors.textMuted
            onClicked: header.view.members_toggle(header.chat)
        }
    }
}
