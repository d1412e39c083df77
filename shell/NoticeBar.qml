import QtQuick
import Wemb.Ui
import Wemb.Shell

// A bar in the composer's place with a sentence and one button at its right end (the rules bar of a
// channel and of a thread, the blocked bar).
Item {
    id: bar
    property string text
    property string buttonId
    property string buttonText
    property int buttonStyle: ButtonStyle.Primary
    signal clicked()
    implicitHeight: card.height + 8 + 16

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        height: Math.max(words.implicitHeight, button.implicitHeight) + 24
        radius: 12
        color: Theme.colors.raised

        Label {
            id: words
            role: TextRole.Secondary
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: button.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            wrapMode: Text.Wrap
        }
        PushButton {
            id: button
            objectName: bar.buttonId
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: bar.buttonText
            style: bar.buttonStyle
            onClicked: bar.clicked()
        }
    }
}
