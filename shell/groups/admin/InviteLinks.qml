import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The group's invite links: the main link for everyone who may invite, the extra and revoked links for
// those who manage them.
AdminDialog {
    id: dialog
    property GroupLinks links
    loaded: links
    objectName: "links-dialog"

    component Heading: Label {
        Layout.fillWidth: true
        role: TextRole.Heading
    }
    title: I18n.tr("Ссылки-приглашения")
    bodySpacing: 6

    Note {
        objectName: "links-failed"
        visible: dialog.links.state === LoadedList.Failed
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.bottomMargin: 16
        text: dialog.links.failure
    }
    Spinner {
        visible: dialog.links.state === LoadedList.Loading
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 32
        Layout.bottomMargin: 32
    }
    FormScroll {
        objectName: "links"
        visible: dialog.ready
        spacing: 6
        Heading { text: I18n.tr("Основная ссылка") }
        ColumnLayout {
            visible: dialog.links.hasMain
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: box.implicitHeight + 16
                radius: 10
                color: Theme.colors.tint
                RowLayout {
                    id: box
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    spacing: 8
                    Label {
                        objectName: "link-main-url"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: dialog.links.hasMain ? dialog.links.main.url : ""
                        elide: Text.ElideRight
                    }
                    LinkIcon {
                        objectName: "link-copy-main"
                        icon: "copy"
                        tip: I18n.tr("Скопировать")
                        onClicked: dialog.links.copy_main()
                    }
                }
            }
            Note {
                objectName: "link-main-status"
                Layout.fillWidth: true
                text: dialog.links.hasMain ? dialog.links.main.status : ""
            }
            RowLayout {
                visible: dialog.links.canManage
                PushButton {
                    objectName: "link-reset"
                    style: ButtonStyle.Destructive
                    implicitHeight: Theme.rem(1.75)
                    text: I18n.tr("Сбросить ссылку")
                    onClicked: dialog.links.ask_reset()
                }
            }
        }
        Note {
            Layout.fillWidth: true
            text: I18n.tr("Любой, у кого есть ссылка, сможет вступить в группу. Делитесь ею только с теми, кого хотите пригласить.")
        }
        Heading { visible: dialog.links.canManage; Layout.topMargin: 16; text: I18n.tr("Дополнительные ссылки") }
        RowLayout {
            visible: dialog.links.canManage
            Layout.bottomMargin: 4
            PushButton {
                objectName: "link-create"
                implicitHeight: Theme.rem(1.75)
                text: I18n.tr("Создать новую ссылку")
                onClicked: dialog.links.create()
            }
        }
        // capped: kInviteLinks, the links a group's editor keeps
        Repeater {
            model: dialog.links.canManage ? dialog.links.extra : []
            LinkRowItem {
                required property var modelData
                Layout.fillWidth: true
                link: modelData
                clickable: true
                onClicked: dialog.links.open(modelData)
                LinkIcon {
                    objectName: "link-copy-" + modelData.key
                    icon: "copy"
                    tip: I18n.tr("Скопировать")
                    onClicked: dialog.links.copy(modelData.key)
                }
            }
        }
        Note {
            visible: dialog.links.canManage
            Layout.fillWidth: true
            text: I18n.tr("Ссылке можно дать название, срок, число вступлений или включить заявки, которые одобряют администраторы.")
        }
        Heading {
            visible: dialog.links.revoked.length > 0 || dialog.links.revokedFailure !== ""
            Layout.topMargin: 16
            text: I18n.tr("Отозванные ссылки")
        }
        Note {
            objectName: "links-revoked-failed"
            visible: dialog.links.revokedFailure !== ""
            Layout.fillWidth: true
            text: dialog.links.revokedFailure
        }
        // capped: kInviteLinks, the links a group's editor keeps
        Repeater {
            model: dialog.links.revoked
            LinkRowItem {
                required property var modelData
                Layout.fillWidth: true
                link: modelData
                LinkIcon {
                    objectName: "link-delete-" + modelData.key
                    icon: "trash"
                    tip: I18n.tr("Удалить ссылку")
                    onClicked: dialog.links.ask_delete(modelData)
                }
            }
        }
        RowLayout {
            visible: dialog.links.revoked.length > 0
            Layout.topMargin: 4
            PushButton {
                objectName: "links-delete-revoked"
                style: ButtonStyle.Destructive
                implicitHeight: Theme.rem(1.75)
                text: I18n.tr("Удалить все отозванные")
                onClicked: dialog.links.ask_delete_revoked()
            }
        }
    }
    AdminFooter { groups: dialog.groups; closeId: "links-close"; Layout.topMargin: 12 }
}
