import QtQuick
import Wemb.Shell
import Wemb.Shell.Groups

// The group chat's menu: the group views' entries, chosen back into the group views.
EntryMenu {
    property GroupsState groups
    objectName: "group-menu-list"
    sidebar: groups
}
