import QtQuick
import Wemb.Ui
import Wemb.Shell.Groups

// A group admin dialog: a form dialog over the groups' state; its body is named after the dialog
// ("requests-dialog" has "requests-body", "admin-editor" has "admin-editor-body").
FormDialog {
    property GroupsState groups
    // The loaded list whose state the dialog's parts follow, when it has one; `ready` once it loaded.
    property LoadedList loaded: null
    readonly property bool ready: loaded !== null && loaded.state === LoadedList.Ready
    bodyName: objectName.replace(/-dialog$/, "") + "-body"
}
