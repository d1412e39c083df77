import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// What happened in the open community, newest first, a page at a time.
FormDialog {
    id: dialog
    property GroupsState groups
    property AuditLog audit
    objectName: "audit-dialog"
    title: I18n.tr("Журнал действий")
    bodySpacing: 6

    ShortList {
        id: list
        objectName: "audit"
        maximumHeight: 440
        spacing: 4
        model: dialog.audit.rows
        delegate: RowLayout {
            id: row
            required property var modelData
            objectName: modelData.key
            width: ListView.view.width
            spacing: 10
            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: row.modelData.icon
                size: 16
                color: Theme.colors.textMuted
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.sentence
                    wrapMode: Text.Wrap
                }
                Label {
                    role: TextRole.Small
                    Layout.fillWidth: true
                    text: row.modelData.time
                }
            }
        }
        footer: ColumnLayout {
            width: list.width
            spacing: 6
            PermissionNote {
                objectName: "audit-state"
                visible: dialog.audit.placeholder !== ""
                Layout.fillWidth: true
                text: dialog.audit.placeholder
            }
            PushButton {
                objectName: "audit-more"
                visible: dialog.audit.more
                Layout.topMargin: 4
                text: I18n.tr("Показать ещё")
                onClicked: dialog.audit.load_more()
            }
            PermissionNote {
                objectName: "audit-kept"
                visible: dialog.audit.placeholder === "" && list.count > 0
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: I18n.tr("Записи хранятся 90 дней.")
            }
        }
    }
}
