import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// What a followed invitation or community link leads to, with the one fitting action.
FormDialog {
    id: dialog
    property GroupsState groups
    property JoinLook look
    readonly property var shown: look.shown
    objectName: "link-preview"
    title: dialog.look.title
    bodySpacing: 6

    Spinner {
        visible: dialog.look.state === JoinLook.Loading
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        Layout.bottomMargin: 24
    }
    ColumnLayout {
        visible: dialog.look.state === JoinLook.Failed
        Layout.fillWidth: true
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "link-2-off"
            size: 32
            color: Theme.colors.textMuted
        }
        Label {
            objectName: "preview-failure"
            role: TextRole.Secondary
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.look.loadFailure
            wrapMode: Text.Wrap
        }
    }
    ColumnLayout {
        visible: dialog.look.state === JoinLook.Shown || dialog.look.state === JoinLook.Channel
        Layout.fillWidth: true
        spacing: 4
        GroupTile {
            Layout.alignment: Qt.AlignHCenter
            size: 72
            radius: 20
            name: dialog.shown.title
            personIndex: dialog.shown.face
        }
        Label {
            objectName: "preview-title"
            role: TextRole.Title
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.shown.title
            wrapMode: Text.Wrap
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            Rectangle {
                visible: dialog.shown.online
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: Theme.colors.success
            }
            Label {
                objectName: "preview-members"
                role: TextRole.Caption
                text: dialog.shown.members
            }
        }
        Label {
            visible: dialog.shown.about !== ""
            role: TextRole.Secondary
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.shown.about
            wrapMode: Text.Wrap
        }
        Label {
            role: TextRole.Caption
            visible: dialog.shown.address !== ""
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.shown.address
            color: Theme.colors.link
        }
    }
    Note {
        objectName: "preview-channel"
        visible: dialog.look.state === JoinLook.Channel
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: I18n.tr("Эта ссылка в Wemb не открывается.")
    }
    ColumnLayout {
        visible: dialog.look.state === JoinLook.Shown && dialog.shown.sections.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 2
        FieldLabel { text: dialog.shown.member ? I18n.tr("Внутри") : I18n.tr("Что внутри") }
        ShortList {
            objectName: "preview-sections"
            maximumHeight: 240
            model: dialog.shown.sections
            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                spacing: 10
                Icon {
                    name: modelData.icon
                    size: 16
                    color: modelData.live ? Theme.colors.accent : Theme.colors.textMuted
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        text: modelData.name
                        elide: Text.ElideRight
                    }
                    Label {
                        role: TextRole.Small
                        Layout.fillWidth: true
                        text: modelData.line
                        elide: Text.ElideRight
                        color: modelData.live ? Theme.colors.accent : Theme.colors.textMuted
                    }
                }
            }
        }
    }
    Note {
        objectName: "preview-note"
        visible: dialog.look.state === JoinLook.Shown && dialog.look.note !== ""
        Layout.fillWidth: true
        text: dialog.look.note
    }
    ActionFooter {
        objectName: "preview-action"
        error: dialog.look.actionFailure
        cancelName: "preview-cancel"
        cancelVisible: dialog.look.state === JoinLook.Shown
        actionName: "preview-" + dialog.look.action
        actionText: dialog.look.actionLabel
        actionStyle: dialog.look.withdraws ? ButtonStyle.Destructive : ButtonStyle.Primary
        actionEnabled: !dialog.look.busy
        actionVisible: dialog.look.state === JoinLook.Shown
        busy: dialog.look.busy && dialog.look.withdraws
        onCancelClicked: dialog.look.close()
        onActionClicked: dialog.look.act()
        // Shown in place of the two above once the look has no choice left.
        PushButton {
            objectName: "preview-close"
            visible: dialog.look.state !== JoinLook.Shown
            text: I18n.tr("Закрыть")
            onClicked: dialog.look.close()
        }
    }
}
