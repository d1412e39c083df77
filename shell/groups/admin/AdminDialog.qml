import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell.Groups

// A group admin dialog: its title over its parts in one column, in the admin dialogs' width.
Dialog {
    id: dialog
    property GroupsState groups
    property string title
    property string bodyName
    property alias bodySpacing: body.spacing
    default property alias parts: body.data
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        id: body
        objectName: dialog.bodyName
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: dialog.title }
    }
}
