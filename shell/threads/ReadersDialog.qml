import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// Who read a message: the title with the count, then one line for loading, nobody or a failure, or the
// people in the server's order with their faces, and under a list that was cut how many it shows.
Dialog {
    id: dialog
    property Shell shell
    property Readers readers
    objectName: "readers-popup"
    width: Theme.rem(20)

    contentItem: Column {
        objectName: "readers-popup"
        spacing: 8

        Label {
            objectName: "readers-title"
            role: TextRole.Title
            width: parent.width
            text: dialog.readers.title
        }
        Label {
            objectName: "readers-line"
            role: TextRole.Secondary
            width: parent.width
            visible: dialog.readers.line !== ""
            text: dialog.readers.line
            wrapMode: Text.Wrap
        }
        // Only the people in sight are made; the list a server sends is cut before it gets here.
        ListView {
            id: people
            objectName: "readers"
            visible: dialog.readers.count > 0
            width: parent.width
            height: Math.min(contentHeight, 420)
            clip: true
            spacing: 6
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            model: dialog.readers.count
            Controls.ScrollBar.vertical: Scroller {}
            delegate: Row {
                id: person
                required property int index
                objectName: "reader-" + dialog.readers.person(index)
                width: people.width
                spacing: 10
                Avatar {
                    objectName: "face-of-" + person.objectName
                    size: 28
                    name: dialog.readers.name(person.index)
                    personIndex: dialog.readers.person(person.index)
                    picture: dialog.readers.picture(person.index, dialog.shell ? dialog.shell.revision : 0)
                }
                Label {
                    role: TextRole.Body
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 38
                    text: dialog.readers.name(person.index)
                    elide: Text.ElideRight
                }
            }
        }
        Label {
            objectName: "readers-shown"
            role: TextRole.Secondary
            width: parent.width
            visible: dialog.readers.footer !== ""
            text: dialog.readers.footer
            wrapMode: Text.Wrap
        }
    }
}
