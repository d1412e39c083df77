import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A file: its kind's icon, its title on one line, its length and size (or "Сохранение…"), and the
// download icon; a click anywhere asks where to save it.
Rectangle {
    id: card
    required property CardsView cards
    required property int index
    required property var plan
    property real most: 400
    objectName: "file-" + plan.key
    implicitWidth: Math.min(Math.max(240, 8 + 40 + 12 + Math.max(title.implicitWidth, sub.implicitWidth) + 12 + 16 + 8),
                            Math.max(240, most))
    implicitHeight: 56
    radius: 10
    color: Theme.colors.faintTint
    Accessible.role: Accessible.Button
    Accessible.name: plan.label

    Rectangle {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 10
        color: Theme.colors.surface
        Icon {
            anchors.centerIn: parent
            name: card.plan.icon
            size: 18
            color: Theme.colors.mutedText
        }
    }
    Column {
        x: 60
        anchors.verticalCenter: parent.verticalCenter
        width: card.width - 60 - 12 - 16 - 8
        Label {
            id: title
            role: TextRole.Name
            width: parent.width
            text: card.plan.title
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Tabular {
            id: sub
            objectName: "file-sub-" + card.plan.key
            role: TextRole.Small
            text: card.plan.subline
        }
    }
    Icon {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "download"
        size: 16
        color: Theme.colors.faint
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.cards.save_file(card.index)
    }
    Hint { text: card.plan.label }
}
