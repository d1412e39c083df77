import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A dialog of one column under its title, in the forms' width; the parts go into the column.
Dialog {
    id: dialog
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
