import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The group's invite links: the main link for everyone who may invite, the extra and revoked links for
// those who manage them.
Dialog {
    id: dialog
    property GroupsState groups
    property GroupLinks links
    readonly property bool ready: links.state === "loaded"
    objectName: "links-dialog"
    width: Theme.rem(27.5)

    component Label: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: Theme.colors.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.8125)
        font.weight: Font.Medium
    }

    contentItem: ColumnLayout {
        objectName: "links-body"
        spacing: 6
        DialogTitle { text: I18n.tr("Ссылки-приглашения") }
        Note {
            objectName: "links-failed"
            visible: dialog.links.state === "failed"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: dialog.links.failure
        }
        Spinner {
            visible: dialog.links.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
            Layout.bottomMargin: 32
        }
        Flickable {
            objectName: "links"
            visible: dialog.ready
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(inner.implicitHeight, 520)
            contentHeight: inner.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Scroller {}
            ColumnLayout {
                id: inner
                width: parent.width
                spacing: 6
                Label { text: I18n.tr("Основная ссылка") }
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
                            Text {
                                objectName: "link-main-url"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: dialog.links.hasMain ? dialog.links.main.url : ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.colors.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.rem(0.875)
                            }
                            LinkIcon {
                                objectName: "link-copy-main"
                                icon: "copy"
                                tip: I18n.tr("Скопировать")
                                onClicked: dialog.links.copy("main")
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
                            style: "danger"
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
                Label { visible: dialog.links.canManage; Layout.topMargin: 16; text: I18n.tr("Дополнительные ссылки") }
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
                Repeater {
                    model: dialog.links.canManage ? dialog.links.extra : []
                    LinkRowItem {
                        required property var modelData
                        Layout.fillWidth: true
                        link: modelData
                        clickable: true
                        onClicked: dialog.links.open(modelData.id)
                        LinkIcon {
                            objectName: "link-copy-" + modelData.id
                            icon: "copy"
                            tip: I18n.tr("Скопировать")
                            onClicked: dialog.links.copy(String(modelData.id))
                        }
                    }
                }
                Note {
                    visible: dialog.links.canManage
                    Layout.fillWidth: true
                    text: I18n.tr("Ссылке можно дать название, срок, число вступлений или включить заявки, которые одобряют администраторы.")
                }
                Label {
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
                Repeater {
                    model: dialog.links.revoked
                    LinkRowItem {
                        required property var modelData
                        Layout.fillWidth: true
                        link: modelData
                        LinkIcon {
                            objectName: "link-delete-" + modelData.id
                            icon: "trash"
                            tip: I18n.tr("Удалить ссылку")
                            onClicked: dialog.links.ask_delete(modelData.id)
                        }
                    }
                }
                RowLayout {
                    visible: dialog.links.revoked.length > 0
                    Layout.topMargin: 4
                    PushButton {
                        objectName: "links-delete-revoked"
                        style: "danger"
                        implicitHeight: Theme.rem(1.75)
                        text: I18n.tr("Удалить все отозванные")
                        onClicked: dialog.links.ask_delete_revoked()
                    }
                }
            }
        }
        AdminFooter { groups: dialog.groups; closeId: "links-close"; Layout.topMargin: 12 }
    }
}
