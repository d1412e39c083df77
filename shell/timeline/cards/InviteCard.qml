import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// An invitation to a community: its tile and title, then either the two answers or the answer's status
// ("Открыть" once joined).
Column {
    id: card
    required property CardsView cards
    required property int index
    required property var plan
    objectName: "invite-" + plan.id
    width: 248
    spacing: 12
    topPadding: 4
    bottomPadding: 4

    Row {
        spacing: 12
        GroupTile {
            name: card.plan.title
            personIndex: card.plan.spaceFace
            size: 48
            radius: 14
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: card.width - 60
            spacing: 2
            Label {
                role: TextRole.Caption
                text: I18n.tr("Приглашение в сообщество")
            }
            Label {
                role: TextRole.Strong
                width: parent.width
                text: card.plan.title
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    Row {
        visible: card.plan.buttons
        spacing: 8
        CardButton {
            objectName: "invite-close-" + card.plan.id
            width: (card.width - 8) / 2
            text: I18n.tr("Закрыть")
            enabled: card.plan.sending === InvitePlan.Idle
            busy: card.plan.sending === InvitePlan.Closing
            onClicked: card.cards.answer_invite(card.index, false)
        }
        CardButton {
            objectName: "invite-join-" + card.plan.id
            width: (card.width - 8) / 2
            text: I18n.tr("Вступить")
            primary: true
            enabled: card.plan.sending === InvitePlan.Idle
            busy: card.plan.sending === InvitePlan.Joining
            onClicked: card.cards.answer_invite(card.index, true)
        }
    }
    Item {
        visible: !card.plan.buttons
        width: card.width
        height: Math.max(32, status.implicitHeight)
        Icon {
            id: statusIcon
            anchors.verticalCenter: parent.verticalCenter
            name: card.plan.icon
            size: 16
            color: card.plan.success ? Theme.colors.success : Theme.colors.faint
        }
        Label {
            id: status
            objectName: "invite-status-" + card.plan.id
            role: TextRole.Body
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - (open.visible ? open.width + 8 : 0)
            text: card.plan.text
            elide: Text.ElideRight
            color: card.plan.success ? Theme.colors.text : Theme.colors.faint
        }
        CardButton {
            id: open
            objectName: "invite-open-" + card.plan.id
            visible: card.plan.open
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: 28
            text: I18n.tr("Открыть")
            onClicked: card.cards.open_invited(card.index)
        }
    }
}
