import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// Finding the member who gets an override: the community's members matching the typed name or username.
MemberPicker {
    id: dialog
    objectName: "override-picker"
    names: "pick-"
    rowNames: "pick-"
    title: I18n.tr("Участник")
    emptyText: I18n.tr("Никого не нашлось")

    CloseFooter {
        Layout.topMargin: 4
        closeName: "pick-cancel"
        closeText: I18n.tr("Отмена")
        onCloseClicked: dialog.picker.cancel()
    }
}
