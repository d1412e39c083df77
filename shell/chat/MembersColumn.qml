import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// The members of the open group or community: the header with its close control, then one row per
// member (face, name, and the owner's mark or the username).
Rectangle {
    id: column
    objectName: "members-list"
    required property Shell shell
    readonly property ChatState view: ChatViews.of(shell)
    readonly property var plan: view.members(view.revision)
    color: Theme.colors.panel

    Item {
        id: header
        width: parent.width
        height: Theme.rem(3.5)
        Text {
            objectName: "members-title"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.tr("Участники")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
            font.weight: Font.Medium
        }
        ColumnButton {
            objectName: "members-close"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            label: I18n.tr("Скрыть участников")
            onClicked: column.view.members_toggle(column.shell.conversationId)
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.colors.border
        }
    }

    Text {
        objectName: "members-note"
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        visible: column.plan.note !== ""
        text: column.plan.note
        textFormat: Text.PlainText
        color: Theme.colors.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.8125)
    }

    ListView {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        topMargin: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: column.plan.rows
        ScrollBar.vertical: Scroller {}
        // A group's shared media above its members.
        header: Item {
            readonly property ProfilesState profiles: ProfileViews.of(column.shell)
            visible: profiles.group(profiles.revision)
            width: ListView.view.width
            height: visible ? shared.implicitHeight + 8 : 0
            PersonShared {
                id: shared
                x: 6
                width: parent.width - 12
                profiles: parent.profiles
            }
        }
        delegate: Item {
            required property var modelData
            id: memberRow
            objectName: "member-" + modelData.key
            width: ListView.view.width
            height: 48
            // A group member's card opens beside the row.
            TapHandler { onTapped: GroupViews.of(column.shell).open_card(memberRow.modelData.key, memberRow) }
            Avatar {
                id: face
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                size: 32
                name: parent.modelData.name
                personId: parent.modelData.key
                picture: column.view.person(parent.modelData.account, column.view.revision)
            }
            Column {
                anchors.left: face.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.colors.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.8125)
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: modelData.line
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.colors.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.75)
                }
            }
        }
    }
}
