import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// A member's card beside their row: who they are, "Написать", "Исключить из группы" for those who may
// remove them, and in a community the time-out, removal and ban for those who may moderate them. Every
// button closes the card before it acts.
Popover {
    id: card
    property GroupsState groups
    readonly property var plan: groups.card(groups.revision)
    objectName: "member-card"
    side: Placement.Left
    padding: 12
    width: Theme.rem(17.5) + leftPadding + rightPadding
    onClosed: destroy()

    contentItem: ColumnLayout {
        objectName: "card-" + card.plan.key
        spacing: 16

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: head.implicitHeight + 24
            radius: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.alpha(Theme.personAt(card.plan.face), 0.32) }
                GradientStop { position: 1; color: Theme.alpha(Theme.personAt(card.plan.face), 0.06) }
            }
            RowLayout {
                id: head
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                Avatar {
                    objectName: "card-face"
                    size: 56
                    name: card.plan.name
                    personIndex: card.plan.face
                    picture: card.groups.card_face(card.groups.revision)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 2
                    Label {
                        role: TextRole.Title
                        Layout.fillWidth: true
                        text: card.plan.name
                        elide: Text.ElideRight
                    }
                    Label {
                        role: TextRole.Caption
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: card.plan.subtitle
                        elide: Text.ElideRight
                        color: Theme.colors.textSecondary
                    }
                }
            }
        }
        Label {
            role: TextRole.Caption
            objectName: "card-timeout-note"
            visible: card.plan.timeout !== ""
            Layout.fillWidth: true
            text: card.plan.timeout
            wrapMode: Text.Wrap
            color: Theme.colors.text
        }
        ColumnLayout {
            visible: card.plan.roles.length > 0
            spacing: 4
            Label {
                role: TextRole.Caption
                objectName: "card-roles"
                text: I18n.tr("Роли")
                color: Theme.colors.textSecondary
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                // capped: kRoles, the roles a community keeps
                Repeater {
                    model: card.plan.roles
                    delegate: Rectangle {
                        required property var modelData
                        height: Theme.rem(1.5)
                        width: chip.implicitWidth + 16
                        radius: 6
                        color: Theme.colors.control
                        Row {
                            id: chip
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: modelData.dot >= 0 ? Theme.personAt(modelData.dot) : Theme.colors.textSecondary
                            }
                            Label {
                                role: TextRole.Small
                                text: modelData.name
                                color: Theme.colors.text
                            }
                        }
                    }
                }
            }
        }
        PushButton {
            objectName: "card-write"
            visible: card.plan.write
            Layout.fillWidth: true
            text: I18n.tr("Написать")
            busy: card.plan.writing
            enabled: !card.plan.writing
            onClicked: card.groups.card_write()
        }
        PushButton {
            objectName: "card-profile"
            visible: card.plan.write
            Layout.fillWidth: true
            text: I18n.tr("Открыть профиль")
            onClicked: card.groups.card_profile()
        }
        PushButton {
            objectName: "card-remove"
            visible: card.plan.remove
            Layout.fillWidth: true
            style: ButtonStyle.Destructive
            text: I18n.tr("Исключить из группы")
            onClicked: card.groups.card_remove()
        }
        ColumnLayout {
            visible: card.plan.moderate
            Layout.fillWidth: true
            spacing: 8
            PushButton {
                objectName: card.plan.timeout === "" ? "card-timeout" : "card-lift-timeout"
                Layout.fillWidth: true
                text: card.plan.timeout === "" ? I18n.tr("Тайм-аут") : I18n.tr("Снять тайм-аут")
                onClicked: card.groups.card_act(card.plan.timeout === "" ? MemberCardAction.TimeOut : MemberCardAction.LiftTimeOut)
            }
            PushButton {
                objectName: "card-kick"
                Layout.fillWidth: true
                style: ButtonStyle.Destructive
                text: I18n.tr("Исключить")
                onClicked: card.groups.card_act(MemberCardAction.Kick)
            }
            PushButton {
                objectName: "card-ban"
                Layout.fillWidth: true
                style: ButtonStyle.Destructive
                text: I18n.tr("Заблокировать")
                onClicked: card.groups.card_act(MemberCardAction.Ban)
            }
        }
    }
}
