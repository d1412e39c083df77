import QtQuick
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
        ListPage {
            names: "banned-"
            title: I18n.tr("Заблокированные")
            list: dialog.banned
            emptyText: I18n.tr("Никого не заблокировали. Заблокировать можно в карточке участника.")
            model: dialog.banned.rows
            delegate: PersonRow {
                required property var modelData
                width: ListView.view.width
                name: modelData.name
                secondary: modelData.username
                personIndex: modelData.face
                picture: dialog.groups.face(modelData.account)
                PushButton {
                    objectName: modelData.key
                    text: I18n.tr("Разблокировать")
                    onClicked: dialog.banned.ask_unban(modelData)
                }
            }
        }
        PermissionNote {
            text: I18n.tr("Заблокированные не вернутся, пока блокировку не снимут или не кончится её срок.")
        }
        CloseFooter {
            Layout.topMargin: 8
            closeName: "banned-close"
            onCloseClicked: dialog.banned.close()
        }
    }
}
