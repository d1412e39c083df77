import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// One person of the administration lists: the face, the name and the second line; the caller handles
// the click of a clickable row.
Rectangle {
    id: row
    required property var person
    property GroupsState groups
    signal clicked()
    objectName: "group-person-" + person.user
    implicitHeight: Theme.rem(2.75)
    radius: 10
    color: row.person.clickable && hover.hovered ? Theme.colors.controlHover : "transparent"
    Accessible.role: row.person.clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: row.person.label

    HoverHandler {
        id: hover
        enabled: row.person.clickable
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        enabled: row.person.clickable
        onTapped: row.clicked()
    }
    Avatar {
        id: face
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        name: row.person.initials
        personId: row.person.user
        picture: row.groups ? row.groups.face(row.person.account) : null
    }
    Column {
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.person.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        Text {
            width: parent.width
            visible: row.person.subtitle !== ""
            text: row.person.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
    }
    // A control the caller places at the row's end.
    default property alias trailingData: trailing.data
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
