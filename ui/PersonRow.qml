import QtQuick
import Wemb.Ui

// A person of a list: the face, the name with any marks beside it and a second line, and the caller's
// controls at the row's end.
// A clickable row is filled while hovered and reports `clicked`.
HoverSurface {
    id: row
    property string name
    property string secondary
    // The face's initials come from this name (a list may show a longer name beside them).
    property string faceName: name
    property alias personIndex: face.personIndex
    property alias picture: face.picture
    default property alias trailing: trailing.data
    // Marks beside the name, such as an owner's crown.
    property alias marks: marks.data
    clickable: false
    label: name
    implicitHeight: Theme.rem(2.75)
    radius: 10

    TapHandler {
        enabled: row.clickable
        onTapped: row.clicked()
    }
    Avatar {
        id: face
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        name: row.faceName
    }
    Column {
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Row {
            width: parent.width
            spacing: 4
            Label {
                width: Math.min(implicitWidth, parent.width - (marks.width > 0 ? marks.width + 4 : 0))
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.name
            }
            Row {
                id: marks
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
            }
        }
        Label {
            width: parent.width
            visible: row.secondary !== ""
            role: TextRole.Caption
            elide: Text.ElideRight
            maximumLineCount: 1
            text: row.secondary
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
