import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// A confirmation of the sidebar: a button closes it and hands its action to the sidebar.
ButtonsDialog {
    property SidebarState sidebar
    property var args
    onChosen: (action) => sidebar.confirmed(action, args)
}
