import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// One friend request: the face, the name and what the request waits for; accept and decline for an
// incoming one, cancel for one the user sent.
Item {
    id: row
    property HomeState home
    required property var model
    required property int index
    objectName: "request-" + model.id
    height: 56

    Avatar {
        id: face
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 36
        name: row.model.name
        personIndex: row.model.face
        picture: { row.home.revision; return row.home.picture(row.model.photo) }
    }
    Column {
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: buttons.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Label {
            role: TextRole.Name
            width: parent.width
            text: row.model.name
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            width: parent.width
            text: row.model.line
            role: TextRole.Small
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        PushButton {
            objectName: "accept-" + row.model.id
            visible: row.model.incoming
            style: ButtonStyle.Primary
            implicitHeight: Theme.rem(2)
            text: I18n.tr("Принять")
            Accessible.name: row.model.acceptTip
            Hint { text: row.model.acceptTip }
            onClicked: row.home.accept(row.model.id)
        }
        PushButton {
            objectName: "decline-" + row.model.id
            visible: row.model.incoming
            implicitHeight: Theme.rem(2)
            text: I18n.tr("Отклонить")
            Accessible.name: row.model.declineTip
            Hint { text: row.model.declineTip }
            onClicked: row.home.remove_request(row.model.id)
        }
        PushButton {
            objectName: "cancel-" + row.model.id
            visible: !row.model.incoming
            implicitHeight: Theme.rem(2)
            text: I18n.tr("Отменить")
            Accessible.name: row.model.cancelTip
            Hint { text: row.model.cancelTip }
            onClicked: row.home.remove_request(row.model.id)
        }
    }
    Rectangle {
        visible: row.index > 0
        anchors.left: parent.left
        anchors.leftMargin: 60
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.colors.line
    }
}
