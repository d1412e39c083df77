import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls
import Wemb.Shell.Dock

// The card at the foot of the sidebar: the voice bar while in a voice room, then the account panel.
Rectangle {
    id: dock
    objectName: "dock"
    required property DockState state_
    readonly property dockPlan view: state_.view
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.leftMargin: 8
    anchors.rightMargin: 8
    anchors.bottomMargin: 8
    height: card.height
    radius: 16
    color: Theme.colors.raised
    clip: true

    Column {
        id: card
        width: parent.width

        // --- The voice bar ---
        Item {
            objectName: "voice-bar"
            visible: dock.view.voice
            width: parent.width
            height: visible ? bar.height + 8 + 6 : 0
            Column {
                id: bar
                x: 10
                y: 8
                width: parent.width - 20
                spacing: 4
                Item {
                    width: parent.width
                    height: 32
                    Column {
                        anchors.left: parent.left
                        anchors.right: leave.visible ? leave.left : parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            objectName: "voice-status"
                            role: TextRole.Heading
                            width: parent.width
                            text: dock.view.voiceStatus
                            elide: Text.ElideRight
                            color: dock.view.voiceTone === VoiceBar.Online ? Theme.colors.success
                                 : dock.view.voiceTone === VoiceBar.Warning ? Theme.colors.warning
                                 : dock.view.voiceTone === VoiceBar.Danger ? Theme.colors.danger
                                 : Theme.colors.faint
                        }
                        Label {
                            role: TextRole.Caption
                            width: parent.width
                            text: dock.view.voiceRoom
                            elide: Text.ElideRight
                        }
                    }
                    DockButton {
                        id: leave
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: dock.view.voiceLeave
                        buttonId: "voice-leave"
                        label: I18n.tr("Отключиться")
                        hint: label
                        iconName: "phone-off"
                        usable: true
                        onChosen: dock.state_.pressed(VoicePress.Leave)
                    }
                }
                Row {
                    visible: dock.view.voiceLeave
                    width: parent.width
                    spacing: 4
                    // fixed: the dock's switches
                    Repeater {
                        model: dock.state_.toggles
                        delegate: Item {
                            required property var modelData
                            width: (bar.width - 12) / 4
                            height: 32
                            DockButton {
                                anchors.centerIn: parent
                                buttonId: modelData.id
                                label: modelData.label
                                hint: modelData.tip
                                iconName: modelData.icon
                                usable: modelData.usable
                                onChosen: dock.state_.pressed(modelData.press)
                            }
                        }
                    }
                }
            }
            EdgeLine {}
        }

        // --- The account panel ---
        Item {
            objectName: "account-panel"
            width: parent.width
            height: Theme.rem(3.5)
            Pressable {
                id: me
                objectName: "me"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.right: settings.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 44
                radius: 10
                clickable: dock.view.profile
                label: I18n.tr("Профиль")
                color: clickable && hovered ? Theme.colors.tint : "transparent"
                onClicked: dock.state_.user_panel()
                Hint { text: dock.view.profile ? I18n.tr("Профиль") : "" }
                Avatar {
                    id: face
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    size: 32
                    name: dock.view.name
                    personIndex: dock.view.face
                    picture: { dock.state_.revision; return dock.state_.picture() }
                }
                Column {
                    anchors.left: face.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        objectName: "me-name"
                        width: parent.width
                        text: dock.view.name
                        role: TextRole.Label
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "me-status"
                        role: TextRole.Small
                        width: parent.width
                        text: dock.view.status
                        elide: Text.ElideRight
                    }
                }
            }
            PushButton {
                id: settings
                objectName: "settings"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                style: ButtonStyle.Icon
                hint: I18n.tr("Настройки")
                iconName: "settings"
                iconSize: 18
                iconColor: Theme.colors.faint
                hoverColor: Theme.colors.tintStrong
                onClicked: dock.state_.open_settings()
            }
        }
    }
}
