import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Choosing the member to restrict: a search over the group's ordinary members.
Dialog {
    id: dialog
    property GroupsState groups
    property ExceptionPicker picker
    objectName: "exception-picker"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "exception-picker-body"
        spacing: 8
        DialogTitle { text: I18n.tr("Новое исключение") }
        Field {
            objectName: "exception-search"
            Layout.fillWidth: true
            input: dialog.picker.search
        }
        Spinner {
            visible: dialog.picker.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        Note {
            objectName: "exception-candidates-none"
            visible: dialog.picker.state === "empty"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: dialog.picker.note
        }
        ListView {
            objectName: "exception-candidates"
            visible: dialog.picker.state === "list"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.picker.rows
            ScrollBar.vertical: Scroller {}
            delegate: PersonRow {
                required property var modelData
                width: ListView.view.width
                person: modelData
                groups: dialog.groups
                onClicked: dialog.picker.choose(modelData.user)
            }
        }
        AdminFooter { groups: dialog.groups; closeId: "exceptions-close"; Layout.topMargin: 4 }
    }
}
