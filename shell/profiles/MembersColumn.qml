import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Threads
import Wemb.Shell.Chat
import Wemb.Shell.Profiles

// The members of the open group or community: the search field, then the sections of the hoisted roles
// with their rows (face, name, the owner's crown, a running time-out), the status line with its retry
// while nothing is listed, and the next page's button.
Rectangle {
    id: column
    objectName: "members-list"
    required property Shell shell
    readonly property ChatState view: ChatViews.of(shell)
    readonly property GroupsState groups: GroupViews.of(shell)
    readonly property var plan: groups.column(view.revision)
    color: Theme.colors.panel

    Item {
        id: searchBar
        width: parent.width
        height: searchField.height + 16
        Field {
            id: searchField
            objectName: "member-search"
            x: 8
            y: 8
            width: parent.width - 16
            input: column.shell.memberInput
            leftPadding: 30
            Icon {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 14
                color: Theme.colors.textSecondary
            }
        }
    }

    // Only the rows in sight are made: a page of thousands costs what a screenful does.
    ListView {
        id: list
        objectName: "members"
        anchors.top: searchBar.bottom
        anchors.bottom: parent.bottom
        x: 4
        width: parent.width - 8
        bottomMargin: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        model: column.groups.memberLines
        Controls.ScrollBar.vertical: Scroller {}

        header: Column {
            width: list.width

            // A group's shared media above its members.
            Item {
                readonly property ProfilesState profiles: ProfileViews.of(column.shell)
                visible: profiles.group(profiles.revision)
                width: parent.width
                height: visible ? shared.implicitHeight + 8 : 0
                PersonShared {
                    id: shared
                    x: 2
                    width: parent.width - 4
                    profiles: parent.profiles
                }
            }

            Label {
                role: TextRole.Caption
                objectName: "members-status"
                visible: column.plan.status !== ""
                width: parent.width
                topPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: column.plan.status
                wrapMode: Text.Wrap
                color: Theme.colors.textSecondary
            }
            Item {
                visible: column.plan.retry
                width: parent.width
                height: retry.height + 8
                TextButton {
                    id: retry
                    objectName: "members-retry"
                    y: 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.tr("Повторить")
                    ink: Theme.colors.link
                    onClicked: column.groups.members_retry()
                }
            }
        }

        delegate: Item {
            id: row
            required property var line
            objectName: row.line.id
            width: list.width
            height: row.line.heading ? headingText.implicitHeight : Theme.rem(2.75)
            Accessible.role: row.line.heading ? Accessible.Heading : Accessible.Button
            Accessible.name: row.line.heading ? row.line.text : row.line.label

            Label {
                role: TextRole.Caption
                id: headingText
                visible: row.line.heading
                width: parent.width
                topPadding: 24
                leftPadding: 8
                rightPadding: 8
                bottomPadding: 8
                text: row.line.text
                elide: Text.ElideRight
                color: Theme.colors.textSecondary
            }

            PersonRow {
                visible: !row.line.heading
                anchors.fill: parent
                name: row.line.text
                secondary: row.line.timeout
                personIndex: row.line.face
                picture: row.line.heading ? null
                         : column.view.person(row.line.account, column.view.revision)
                clickable: true
                label: row.line.label
                // The member's card opens beside the row.
                onClicked: column.groups.open_card(row.line, row)
                marks: Icon {
                    objectName: "crown-" + row.line.user
                    visible: row.line.owner
                    name: "crown"
                    size: 14
                    color: Theme.colors.textSecondary
                }
            }
        }

        footer: Item {
            visible: column.plan.footer !== ""
            width: list.width
            height: visible ? more.height + 16 : 0
            TextButton {
                id: more
                objectName: "members-more"
                y: 8
                anchors.horizontalCenter: parent.horizontalCenter
                text: column.plan.footer
                enabled: column.plan.footerActive
                ink: column.plan.footerError ? Theme.colors.danger : Theme.colors.link
                onClicked: column.groups.members_more()
            }
        }
    }
}
