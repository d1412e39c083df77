import QtQuick
import Wemb.Ui
import Wemb.Shell.Groups

// A group admin dialog: a form dialog over the groups' state.
FormDialog {
    property GroupsState groups
}
