import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// A confirmation of the sidebar: a button closes it and hands its action to the sidebar.
ButtonsDialog {
    property SidebarState sidebar
    property var args
    width: Theme.rem(name === "folder-leave" ? 32.5 : 27.5)
    onChosen: (action) => sidebar.confirmed(action, args)
}
