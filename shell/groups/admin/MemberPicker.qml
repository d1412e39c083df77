import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// A dialog that picks a member: the title, a search over `picker`'s search input, then by the picker's
// state a spinner, its failure, the empty note or the people; a click on one goes to picker.choose().
// `names` prefixes the parts' names; the caller's items (its footer) come last.
Dialog {
    id: dialog
    property GroupsState groups
    property LoadedList picker
    property string names
    property string title
    property string emptyText
    // The rows' names are this and the person's id.
    property string rowNames: "group-person-"
    default property alias content: body.data
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        id: body
        objectName: dialog.names + "body"
        spacing: 8
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: dialog.title }
        Field {
            objectName: dialog.names + "search"
            Layout.fillWidth: true
            input: dialog.picker.search
        }
        ListPage {
            names: dialog.names
            list: dialog.picker
            emptyText: dialog.emptyText
            maximumListHeight: 360
            model: dialog.picker.rows
            delegate: MemberRow {
                required property var modelData
                objectName: dialog.rowNames + modelData.key
                width: ListView.view.width
                person: modelData
                groups: dialog.groups
                onClicked: dialog.picker.choose(modelData)
            }
        }
    }
}
