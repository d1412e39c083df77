import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// Who is banned from the open community; a ban is lifted after a confirmation.
Dialog {
    id: dialog
    property GroupsState groups
    property BannedList banned
    objectName: "banned-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 6
        DialogTitle { text: I18n.tr("Заблокированные") }
        Spinner {
            objectName: "banned-loading"
            visible: dialog.banned.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            visible: dialog.banned.failure !== ""
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "banned-failure"
                Layout.fillWidth: true
                text: dialog.banned.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.danger
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
            }
            PushButton {
                objectName: "banned-retry"
                text: I18n.tr("Повторить")
                onClicked: dialog.banned.retry()
            }
        }
        PermissionNote {
            objectName: "banned-none"
            visible: dialog.banned.empty
            Layout.fillWidth: true
            text: I18n.tr("Никого не заблокировали. Заблокировать можно в карточке участника.")
        }
        ListView {
            objectName: "banned"
            visible: count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 420)
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.banned.rows
            ScrollBar.vertical: Scroller {}
            delegate: RowLayout {
                id: row
                required property var modelData
                width: ListView.view.width
                spacing: 10
                Avatar {
                    size: 32
                    name: row.modelData.name
                    personId: row.modelData.id
                    picture: dialog.groups.face(row.modelData.account)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.colors.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.rem(0.875)
                    }
                    Text {
                        visible: row.modelData.username !== ""
                        Layout.fillWidth: true
                        text: row.modelData.username
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.colors.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.rem(0.75)
                    }
                }
                PushButton {
                    objectName: row.modelData.key
                    text: I18n.tr("Разблокировать")
                    onClicked: dialog.banned.ask_unban(row.modelData.id)
                }
            }
        }
        PermissionNote {
            Layout.fillWidth: true
            text: I18n.tr("Заблокированные не вернутся, пока блокировку не снимут или не кончится её срок.")
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "banned-close"
                text: I18n.tr("Закрыть")
                onClicked: dialog.banned.close()
            }
        }
    }
}
