import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// The folder editor: the name, the picked chats, the two exclusions and the footer's buttons.
Dialog {
    id: dialog
    property SidebarState sidebar
    property FolderDraft draft
    property var draftKey
    // Once the draft has changed, the editor is left only through its footer.
    readonly property bool escapable: draft === null || !draft.edited
    objectName: "folder-editor"
    width: Theme.rem(27.5)
    readonly property var rows: { dialog.draft.revision; dialog.sidebar.revision; return dialog.sidebar.folder_rows(dialog.draft) }

    contentItem: ColumnLayout {
        // The dialog's name on an item, where the views' lookups find it.
        objectName: "folder-editor"
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: dialog.draft.title
                role: TextRole.Title
            }
            Item {
                objectName: "folder-close"
                visible: !dialog.draft.edited
                implicitWidth: 24
                implicitHeight: 24
                Accessible.role: Accessible.Button
                Accessible.name: I18n.tr("Закрыть")
                Icon { anchors.centerIn: parent; name: "x"; size: 18; color: Theme.colors.textSecondary }
                TapHandler { onTapped: dialog.sidebar.folder_cancel(dialog.draft) }
            }
        }

        FolderSection { text: I18n.tr("Название папки") }
        Field {
            objectName: "folder-name"
            Layout.fillWidth: true
            input: dialog.draft.nameInput
        }
        FolderNote { text: I18n.tr("Папки видны только вам.") }
        Label {
            objectName: "folder-name-long"
            visible: dialog.draft.nameTooLong
            Layout.fillWidth: true
            text: dialog.draft.tooLongNote
            role: TextRole.Error
        }

        FolderSection { text: dialog.draft.chatsHeading }
        ListView {
            objectName: "folder-chats"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(220, contentHeight)
            clip: true
            spacing: 2
            model: dialog.rows
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: pick
                required property var modelData
                objectName: "folder-chat-" + modelData.id
                width: ListView.view.width
                height: Theme.rem(2.75)
                opacity: modelData.disabled ? 0.4 : 1

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: hover.hovered && !pick.modelData.disabled ? Theme.colors.tint : "transparent"
                }
                HoverHandler { id: hover; enabled: !pick.modelData.disabled; cursorShape: Qt.PointingHandCursor }
                TapHandler {
                    enabled: !pick.modelData.disabled
                    onTapped: dialog.draft.toggle(pick.modelData.id)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10
                    TickBox {
                        objectName: "folder-pick-" + pick.modelData.id
                        checked: pick.modelData.picked
                        enabled: !pick.modelData.disabled
                        onClicked: dialog.draft.toggle(pick.modelData.id)
                    }
                    Avatar {
                        size: 32
                        name: pick.modelData.name
                        personIndex: pick.modelData.face
                        picture: pick.modelData.photo !== "" ? dialog.sidebar.picture(pick.modelData.photo) : null
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: pick.modelData.title
                            elide: Text.ElideRight
                        }
                        Label {
                            role: TextRole.Detail
                            Layout.fillWidth: true
                            text: pick.modelData.kind
                        }
                    }
                }
            }
        }

        FolderSection { text: I18n.tr("Исключить") }
        FolderSwitch {
            switchName: "folder-muted"
            text: I18n.tr("Без звука")
            checked: dialog.draft.excludeMuted
            onToggled: (checked) => dialog.draft.set_exclude_muted(checked)
        }
        FolderSwitch {
            switchName: "folder-read"
            text: I18n.tr("Прочитанные")
            checked: dialog.draft.excludeRead
            onToggled: (checked) => dialog.draft.set_exclude_read(checked)
        }
        FolderNote { text: I18n.tr("Чаты без звука или без непрочитанных не будут показаны в папке.") }
        ActionFooter {
            errorName: "folder-error"
            error: dialog.draft.error
            leading: PushButton {
                objectName: "folder-delete"
                visible: !dialog.draft.isNew
                style: ButtonStyle.Outline
                text: I18n.tr("Удалить папку")
                onClicked: dialog.sidebar.folder_delete(dialog.draft)
            }
            cancelName: "folder-cancel"
            actionName: "folder-save"
            actionText: dialog.draft.saveLabel
            actionEnabled: dialog.draft.canSave
            busy: dialog.draft.busy
            onCancelClicked: dialog.sidebar.folder_cancel(dialog.draft)
            onActionClicked: dialog.sidebar.folder_save(dialog.draft)
        }
    }
}
