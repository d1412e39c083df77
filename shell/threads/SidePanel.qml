import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// A column of the side views beside the chat (threads, a thread, search, shared media), on the panel.
Rectangle {
    required property Shell shell
    readonly property SideView sideView: SideViews.of(shell)
    color: Theme.colors.panel
}
