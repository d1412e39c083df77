import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A mini-app card: the puzzle tile, the title and subtitle, and the button that opens the app ("Ваш ход"
// when it is the user's turn).
Column {
    id: card
    required property CardsView cards
    required property int index
    required property var plan
    objectName: "app-" + plan.id
    width: Math.max(240, top.implicitWidth)
    spacing: 10

    Row {
        id: top
        spacing: 10
        Rectangle {
            width: 40
            height: 40
            radius: 10
            color: Theme.colors.surface
            Icon {
                anchors.centerIn: parent
                name: "puzzle"
                size: 20
                color: Theme.colors.link
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(Math.max(title.implicitWidth, sub.implicitWidth), 300)
            Label {
                id: title
                role: TextRole.Name
                width: parent.width
                text: card.plan.title
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                id: sub
                role: TextRole.Caption
                width: parent.width
                text: card.plan.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    CardButton {
        objectName: "app-open-" + card.plan.id
        visible: card.plan.button
        width: card.width
        implicitHeight: 36
        text: card.plan.text
        primary: card.plan.turn
        Accessible.name: card.plan.label
        onClicked: card.cards.open_app(card.index)
    }
}
