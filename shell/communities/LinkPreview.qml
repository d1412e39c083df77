import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// What a followed invitation or community link leads to, with the one fitting action.
Dialog {
    id: dialog
    property GroupsState groups
    property JoinLook look
    readonly property var shown: look.shown
    objectName: "link-preview"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        DialogTitle { text: dialog.look.title }
        Spinner {
            visible: dialog.look.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        ColumnLayout {
            visible: dialog.look.state === "failed"
            Layout.fillWidth: true
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "link-2-off"
                size: 32
                color: Theme.colors.textMuted
            }
            Text {
                objectName: "preview-failure"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.look.loadFailure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
            }
        }
        ColumnLayout {
            visible: dialog.look.state === "shown" || dialog.look.state === "channel"
            Layout.fillWidth: true
            spacing: 4
            GroupTile {
                Layout.alignment: Qt.AlignHCenter
                size: 72
                radius: 20
                name: dialog.shown.title
                personId: dialog.shown.id
            }
            Text {
                objectName: "preview-title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.shown.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(1.0625)
                font.weight: Font.Medium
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
                Text {
                    objectName: "preview-members"
                    text: dialog.shown.members
                    textFormat: Text.PlainText
                    color: Theme.colors.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.8125)
                }
            }
            Text {
                visible: dialog.shown.about !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.shown.about
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
            }
            Text {
                visible: dialog.shown.address !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.shown.address
                textFormat: Text.PlainText
                color: Theme.colors.link
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
            }
        }
        Note {
            objectName: "preview-channel"
            visible: dialog.look.state === "channel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: I18n.tr("Эта ссылка в Wemb не открывается.")
        }
        ColumnLayout {
            visible: dialog.look.state === "shown" && dialog.shown.sections.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 2
            FieldLabel { text: dialog.shown.member ? I18n.tr("Внутри") : I18n.tr("Что внутри") }
            ListView {
                objectName: "preview-sections"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 240)
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.shown.sections
                ScrollBar.vertical: Scroller {}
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
                        Text {
                            Layout.fillWidth: true
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.colors.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.875)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.line
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: modelData.live ? Theme.colors.accent : Theme.colors.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.75)
                        }
                    }
                }
            }
        }
        Note {
            objectName: "preview-note"
            visible: dialog.look.state === "shown" && dialog.look.note !== ""
            Layout.fillWidth: true
            text: dialog.look.note
        }
        Text {
            objectName: "preview-action-failure"
            visible: dialog.look.state === "shown" && dialog.look.actionFailure !== ""
            Layout.fillWidth: true
            text: dialog.look.actionFailure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "preview-close"
                visible: dialog.look.state !== "shown"
                text: I18n.tr("Закрыть")
                onClicked: dialog.look.close()
            }
            PushButton {
                objectName: "preview-cancel"
                visible: dialog.look.state === "shown"
                text: I18n.tr("Отмена")
                onClicked: dialog.look.close()
            }
            PushButton {
                objectName: "preview-" + dialog.look.action
                visible: dialog.look.state === "shown"
                style: dialog.look.action === "cancel-request" ? "danger" : "primary"
                text: dialog.look.actionLabel
                enabled: !dialog.look.busy
                busy: dialog.look.busy && dialog.look.action === "cancel-request"
                onClicked: dialog.look.act()
            }
        }
    }
}
