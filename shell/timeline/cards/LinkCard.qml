import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A link's preview under the message text: the coloured bar, the site, title and description, and a
// small picture; a click anywhere follows the link.
Item {
    id: card
    required property CardsView cards
    required property int index
    required property var plan
    property real most: Theme.rem(17.5)
    readonly property real textWidth: Math.max(site.implicitWidth, title.implicitWidth, about.implicitWidth)
    objectName: "link-" + plan.id
    implicitWidth: Math.min(most, Theme.rem(17.5), 3 + 8 + textWidth + (plan.picture ? 8 + 48 : 0))
    implicitHeight: 4 + Math.max(column.implicitHeight, plan.picture ? 48 : 0)
    Accessible.role: Accessible.Button
    Accessible.name: plan.label

    Rectangle {
        y: 4
        width: 3
        height: parent.height - 4
        radius: 2
        color: Theme.colors.link
    }
    Column {
        id: column
        x: 11
        y: 4
        width: card.width - 11 - (card.plan.picture ? 56 : 0)
        spacing: 2
        Label {
            id: site
            role: TextRole.Tag
            visible: card.plan.site !== ""
            width: parent.width
            text: card.plan.site
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.colors.link
        }
        Label {
            id: title
            role: TextRole.Label
            width: parent.width
            text: card.plan.title
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
        Label {
            id: about
            role: TextRole.Caption
            visible: card.plan.description !== ""
            width: parent.width
            text: card.plan.description
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
            color: Theme.colors.mutedText
        }
    }
    Rectangle {
        objectName: "link-picture-" + card.plan.id
        visible: card.plan.picture
        anchors.right: parent.right
        y: 4
        width: 48
        height: 48
        radius: 6
        color: Theme.colors.surface
        Picture {
            anchors.fill: parent
            image: card.plan.image
            fill: Picture.Cover
            radius: 6
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.cards.open_link(card.index)
    }
}
