import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The roles a member takes and gives back themselves, one switch each.
FormDialog {
    id: dialog
    property GroupsState groups
    property SelfRoles form
    readonly property bool escapable: form ? form.escapable : true
    objectName: "self-roles-dialog"
    title: I18n.tr("Мои роли")
    bodySpacing: 6

    // capped: kRoles, the roles a community keeps
    Repeater {
        model: dialog.form.rows
        delegate: RowLayout {
            id: row
            required property var modelData
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                width: 12
                height: 12
                radius: 6
                color: row.modelData.colour < 0 ? Theme.colors.textMuted : Theme.personAt(row.modelData.colour)
            }
            Label {
                Layout.fillWidth: true
                text: row.modelData.name
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Toggle {
                objectName: "role-" + row.modelData.key
                Accessible.name: row.modelData.name
                checked: row.modelData.on
                onToggled: dialog.form.toggle(row.modelData, checked)
            }
        }
    }
    PermissionNote {
        Layout.fillWidth: true
        text: I18n.tr("Их можно взять себе и снять в любой момент.")
    }
    Refusal {
        objectName: "roles-failure"
        refusal: dialog.form.refusal
    }
    OrderFooter {
        form: dialog.form
        saveId: "roles-save"
    }
}
