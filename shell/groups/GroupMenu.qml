import QtQuick
import Wemb.Shell

// The group chat's menu: the group views' entries, chosen back into the group views.
EntryMenu {
    property GroupsState groups
    objectName: "group-menu-list"
    sidebar: groups
}
