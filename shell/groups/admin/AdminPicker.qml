import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Choosing the member who becomes an admin: a search over the group's plain members.
MemberPicker {
    id: dialog
    objectName: "admin-picker"
    names: "admin-picker-"
    title: I18n.tr("Новый администратор")
    emptyText: picker.note

    AdminFooter { groups: dialog.groups; Layout.topMargin: 4 }
}
