import QtQuick
import QtQuick.Controls as Controls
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
    // One list: the main link and the way to make more above it, then the extra links, then the
    // revoked ones; a list makes only the rows in view.
    ListView {
        id: list
        objectName: "links"
        visible: dialog.ready
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 520)
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Scroller {}
        model: dialog.links.rows
        header: ColumnLayout {
            width: ListView.view.width
            spacing: 6
            // A list keeps its place when its header grows (the main link comes): while the header is
            // in view, the view stays at its top.
            onHeightChanged: if (list.contentY - list.originY < height) list.positionViewAtBeginning()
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
                PushButton {
                    objectName: "link-create"
                    implicitHeight: Theme.rem(1.75)
                    text: I18n.tr("Создать новую ссылку")
                    onClicked: dialog.links.create()
                }
            }
            Note {
                visible: dialog.links.canManage
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                text: I18n.tr("Ссылке можно дать название, срок, число вступлений или включить заявки, которые одобряют администраторы.")
            }
        }
        delegate: ColumnLayout {
            id: entry
            required property var modelData
            width: ListView.view.width
            spacing: 6
            Heading {
                visible: entry.modelData.revoked && entry.modelData.first
                Layout.topMargin: 16
                text: I18n.tr("Отозванные ссылки")
            }
            LinkRowItem {
                Layout.fillWidth: true
                link: entry.modelData
                clickable: !entry.modelData.revoked
                onClicked: dialog.links.open(entry.modelData)
                LinkIcon {
                    objectName: (entry.modelData.revoked ? "link-delete-" : "link-copy-") + entry.modelData.key
                    icon: entry.modelData.revoked ? "trash" : "copy"
                    tip: entry.modelData.revoked ? I18n.tr("Удалить ссылку") : I18n.tr("Скопировать")
                    onClicked: entry.modelData.revoked ? dialog.links.ask_delete(entry.modelData)
                                                       : dialog.links.copy(entry.modelData.key)
                }
            }
        }
        footer: ColumnLayout {
            width: ListView.view.width
            spacing: 6
            Heading {
                visible: dialog.links.revoked.length === 0 && dialog.links.revokedFailure !== ""
                Layout.topMargin: 16
                text: I18n.tr("Отозванные ссылки")
            }
            Note {
                objectName: "links-revoked-failed"
                visible: dialog.links.revokedFailure !== ""
                Layout.fillWidth: true
                text: dialog.links.revokedFailure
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
        // Hairlines where the list goes on past an edge, so that a row cut there reads as scrolled.
        EdgeLine { parent: list; z: 1; atTop: true; visible: !list.atYBeginning }
        EdgeLine { parent: list; z: 1; visible: !list.atYEnd }
    }
    AdminFooter { groups: dialog.groups; closeId: "links-close"; Layout.topMargin: 12 }
}
