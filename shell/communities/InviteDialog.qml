import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The people of the user's personal chats, to invite into the open community; each gets the
// invitation in their chat with the user.
Dialog {
    id: dialog
    property GroupsState groups
    property CommunityInvite invite
    objectName: "invite-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        Label { role: TextRole.Title; Layout.fillWidth: true; wrapMode: Text.Wrap; text: I18n.tr("Пригласить") }
        Note {
            Layout.fillWidth: true
            text: I18n.tr("Каждому придёт приглашение в личный чат с вами")
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 6
            Icon {
                name: "search"
                size: 14
                color: Theme.colors.textMuted
            }
            Field {
                objectName: "invite-search"
                Layout.fillWidth: true
                input: dialog.invite.search
            }
        }
        Note {
            objectName: "invite-nobody"
            visible: dialog.invite.rows.length === 0
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            horizontalAlignment: Text.AlignHCenter
            text: I18n.tr("Никого не нашлось")
        }
        ShortList {
            objectName: "invite-people"
            visible: dialog.invite.rows.length > 0
            maximumHeight: 360
            model: dialog.invite.rows
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: "invite-row-" + modelData.key
                width: ListView.view.width
                height: 44
                radius: 8
                color: hover.hovered && modelData.enabled ? Theme.colors.controlHover : "transparent"
                opacity: modelData.enabled ? 1 : 0.5
                Accessible.role: Accessible.CheckBox
                Accessible.name: modelData.label
                HoverHandler { id: hover }
                MouseArea {
                    anchors.fill: parent
                    enabled: row.modelData.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.invite.pick(row.modelData)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10
                    Avatar {
                        size: 32
                        name: row.modelData.name
                        personIndex: row.modelData.face
                        picture: dialog.groups.face(row.modelData.account)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        elide: Text.ElideRight
                    }
                    TickBox {
                        objectName: "invite-" + row.modelData.key
                        checked: row.modelData.picked
                        enabled: row.modelData.enabled
                        Accessible.name: row.modelData.label
                        // A click on the box is a click on its row.
                        MouseArea {
                            anchors.fill: parent
                            enabled: row.modelData.enabled
                            onClicked: dialog.invite.pick(row.modelData)
                        }
                    }
                }
            }
        }
        ActionFooter {
            error: dialog.invite.failure
            errorName: "invite-failure"
            cancelName: "invite-cancel"
            actionName: "invite-send"
            actionText: I18n.tr("Отправить")
            actionEnabled: dialog.invite.canSend
            onCancelClicked: dialog.invite.cancel()
            onActionClicked: dialog.invite.send()
            leading: Label {
                objectName: "invite-counter"
                visible: dialog.invite.counter !== ""
                role: TextRole.Caption
                text: dialog.invite.counter
            }
        }
    }
}
