import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The kit's person row over one person of the administration lists (a group_admin::Person); the caller
// handles the click of a clickable row and places its controls at the row's end.
PersonRow {
    required property var person
    property GroupsState groups
    objectName: "group-person-" + person.key
    name: person.name
    faceName: person.initials
    secondary: person.subtitle
    personIndex: person.face
    picture: groups ? groups.face(person.account) : null
    clickable: person.clickable
    label: person.label
}
