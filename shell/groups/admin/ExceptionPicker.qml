import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Choosing the member to restrict: a search over the group's ordinary members.
MemberPicker {
    id: dialog
    objectName: "exception-picker"
    names: "exception-picker-"
    title: I18n.tr("Новое исключение")
    emptyText: picker.note

    AdminFooter { groups: dialog.groups; closeId: "exceptions-close"; Layout.topMargin: 4 }
}
