import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Leaving a community form with changes (a channel, a role, a new community): go on editing, or drop
// them. `draft` answers keep() and drop(); `names` prefixes the buttons' names.
DiscardDialog {
    property GroupsState groups
    property QtObject draft
    objectName: names + "discard"
    onKept: draft.keep()
    onDropped: draft.drop()
}
