import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar
import Wemb.Shell.Chat

// The open chat's header: face and title (a button to the person's page in a chat with a peer), the
// subtitle with typing dots, then the calls, search, shared media, members and menu buttons.
Rectangle {
    id: header
    objectName: "chat-header"
    required property Shell shell
    required property ChatHeaderState view
    required property string chat
    readonly property headerPlan plan: view.header(chat, view.revision)
    height: Theme.rem(3.5)
    color: "transparent"

    EdgeLine {}

    Pressable {
        id: titleBlock
        objectName: "chat-title"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(faceBox.width + 12 + texts.width + (header.plan.clickable ? 12 : 0), buttons.x - 12 - anchors.leftMargin)
        height: 40
        radius: 10
        ringGap: 2
        clickable: header.plan.clickable
        color: clickable && hovered ? Theme.colors.controlHover : "transparent"
        label: clickable ? I18n.tr("Профиль") : header.plan.title
        onClicked: header.shell.peer_title()

        Item {
            id: faceBox
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            NotesFace { visible: header.plan.saved; size: 32 }
            Avatar {
                visible: !header.plan.saved
                size: 32
                name: header.plan.title
                personIndex: header.plan.colorFace
                picture: header.view.face(header.chat, header.view.revision)
            }
        }
        Column {
            id: texts
            anchors.left: faceBox.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            readonly property real dots: header.plan.typing ? typing.implicitWidth + 6 : 0
            width: Math.max(0, Math.min(Math.max(title.implicitWidth, subtitle.implicitWidth + dots),
                                        buttons.x - 12 - titleBlock.x - 44 - (header.plan.clickable ? 12 : 0)))
            Label {
                id: title
                objectName: "chat-title-text"
                role: TextRole.Name
                width: parent.width
                text: header.plan.title
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Row {
                id: subtitleRow
                visible: header.plan.subtitle !== ""
                spacing: 6
                TypingDots {
                    id: typing
                    visible: header.plan.typing
                    prefix: "typing-head"
                    dotColor: Theme.colors.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    id: subtitle
                    objectName: "chat-subtitle"
                    role: TextRole.Small
                    width: Math.min(implicitWidth, texts.width - texts.dots)
                    text: header.plan.subtitle
                    elide: Text.ElideRight
                    color: header.plan.accent ? Theme.colors.accent : Theme.colors.textMuted
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ChatButton {
            objectName: "group-video-chat"
            visible: header.plan.calls === HeaderPlan.GroupVideo
            label: I18n.tr("Видеочат")
            iconName: "video"
            onClicked: header.view.call(header.chat, true)
        }
        // Made when a chat with a peer first shows them.
        ShownLoader {
            id: peerCalls
            visible: header.plan.calls === HeaderPlan.PeerCalls
            wanted: peerCalls.visible
            sourceComponent: Row {
                spacing: 2
                ChatButton {
                    objectName: "call-voice"
                    label: I18n.tr("Позвонить")
                    iconName: "phone"
                    onClicked: header.view.call(header.chat, false)
                }
                ChatButton {
                    objectName: "call-video"
                    label: I18n.tr("Видеозвонок")
                    iconName: "video"
                    onClicked: header.view.call(header.chat, true)
                }
            }
        }
        SearchButton { shell: header.shell; view: header.view }
        ChatButton {
            objectName: "chat-shared"
            visible: header.plan.shared
            label: header.plan.sharedLabel
            iconName: "images"
            iconColor: header.plan.sharedOpen ? Theme.colors.text : Theme.colors.textMuted
            onClicked: header.view.shared_button(header.chat, header.plan.sharedOpen)
        }
        ChatButton {
            objectName: "members-toggle"
            visible: header.plan.members
            label: header.shell.column === Shell.Members ? I18n.tr("Скрыть участников") : I18n.tr("Показать участников")
            iconName: "users"
            iconColor: header.shell.column === Shell.Members ? Theme.colors.text : Theme.colors.textMuted
            onClicked: header.view.members_toggle(header.chat)
        }
        ChatButton {
            id: menuButton
            objectName: header.plan.menu === HeaderPlan.GroupMenu ? "group-menu" : "peer-menu"
            visible: header.plan.menu !== HeaderPlan.NoMenu
            label: header.plan.menuLabel
            iconName: "ellipsis-vertical"
            onClicked: {
                if (header.plan.menu === HeaderPlan.GroupMenu) {
                    header.view.group_menu(header.chat)
                    return
                }
                peerMenus.open(Sidebars.of(header.shell).chat_menu(header.chat), menuButton, 0, menuButton.height)
            }
        }
    }

    MenuOpener {
        id: peerMenus
        owner: header
        properties: ({ sidebar: Sidebars.of(header.shell) })
        menu: Component { EntryMenu {} }
    }
}
