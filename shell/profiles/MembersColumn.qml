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
        id: header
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

    Flickable {
        objectName: "members"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.height + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Scroller {}

        Column {
            id: body
            x: 4
            width: parent.width - 8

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

            Repeater {
                model: column.plan.lines
                delegate: Item {
                    id: line
                    required property var modelData
                    objectName: modelData.id
                    width: body.width
                    height: modelData.heading ? headingText.implicitHeight : Theme.rem(2.75)
                    Accessible.role: modelData.heading ? Accessible.Heading : Accessible.Button
                    Accessible.name: modelData.heading ? modelData.text : modelData.label

                    Label {
                        role: TextRole.Caption
                        id: headingText
                        visible: line.modelData.heading
                        width: parent.width
                        topPadding: 24
                        leftPadding: 8
                        rightPadding: 8
                        bottomPadding: 8
                        text: line.modelData.text
                        elide: Text.ElideRight
                        color: Theme.colors.textSecondary
                    }

                    PersonRow {
                        visible: !line.modelData.heading
                        anchors.fill: parent
                        name: line.modelData.text
                        secondary: line.modelData.timeout
                        personIndex: line.modelData.face
                        picture: line.modelData.heading ? null
                                 : column.view.person(line.modelData.account, column.view.revision)
                        clickable: true
                        label: line.modelData.label
                        // The member's card opens beside the row.
                        onClicked: column.groups.open_card(line.modelData, line)
                        marks: Icon {
                            objectName: "crown-" + line.modelData.user
                            visible: line.modelData.owner
                            name: "crown"
                            size: 14
                            color: Theme.colors.textSecondary
                        }
                    }
                }
            }

            Item {
                visible: column.plan.footer !== ""
                width: parent.width
                height: more.height + 16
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
}
