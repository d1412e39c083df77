import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The people removed from the group and blocked from coming back; "Вернуть" lets one back.
Dialog {
    id: dialog
    property GroupsState groups
    property RemovedUsers removed
    objectName: "removed-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "removed-body"
        spacing: 2
        DialogTitle { text: I18n.tr("Удалённые пользователи") }
        Spinner {
            visible: dialog.removed.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        Note {
            objectName: "removed-failed"
            visible: dialog.removed.state === "failed"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: dialog.removed.failure
        }
        Text {
            objectName: "removed-none"
            visible: dialog.removed.state === "empty"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: I18n.tr("Никто не удалён")
            textFormat: Text.PlainText
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        ListView {
            objectName: "removed-list"
            visible: dialog.removed.state === "list"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.removed.rows
            ScrollBar.vertical: Scroller {}
            delegate: PersonRow {
                required property var modelData
                width: ListView.view.width
                person: modelData
                groups: dialog.groups
                PushButton {
                    objectName: "unban-" + modelData.user
                    implicitHeight: Theme.rem(1.75)
                    text: I18n.tr("Вернуть")
                    onClicked: dialog.removed.unban(modelData.user)
                }
            }
        }
        Note {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: I18n.tr("Удалённых администраторами нельзя снова добавить в группу, пока их не уберут из этого списка.")
        }
        AdminFooter { groups: dialog.groups; Layout.topMargin: 12 }
    }
}
