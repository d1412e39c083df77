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
            Text {
                id: title
                width: parent.width
                text: card.plan.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
                font.weight: Font.Medium
            }
            Text {
                id: sub
                width: parent.width
                text: card.plan.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.colors.faint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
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
