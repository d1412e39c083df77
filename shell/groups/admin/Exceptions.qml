import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The members who keep fewer rights than the group allows; a row opens its restriction, "Снять" lifts it.
Dialog {
    id: dialog
    property GroupsState groups
    property GroupExceptions exceptions
    objectName: "exceptions-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "exceptions-body"
        spacing: 8
        DialogTitle { text: I18n.tr("Исключения") }
        RowLayout {
            Layout.fillWidth: true
            PushButton {
                objectName: "exception-add"
                implicitHeight: Theme.rem(1.75)
                enabled: dialog.exceptions.canAdd
                text: I18n.tr("Добавить исключение")
                onClicked: dialog.exceptions.add()
            }
        }
        Spinner {
            visible: dialog.exceptions.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        Note {
            objectName: "exceptions-failed"
            visible: dialog.exceptions.state === "failed"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: dialog.exceptions.failure
        }
        ListView {
            objectName: "exceptions-list"
            visible: dialog.exceptions.state === "list"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.exceptions.rows
            ScrollBar.vertical: Scroller {}
            delegate: PersonRow {
                required property var modelData
                width: ListView.view.width
                person: modelData
                groups: dialog.groups
                onClicked: dialog.exceptions.open(modelData.user)
                PushButton {
                    objectName: "lift-" + modelData.user
                    implicitHeight: Theme.rem(1.75)
                    text: I18n.tr("Снять")
                    onClicked: dialog.exceptions.ask_lift(modelData.user)
                }
            }
        }
        Note {
            Layout.fillWidth: true
            text: I18n.tr("Участникам из этого списка можно запретить то, что разрешено остальным, — навсегда или на срок.")
        }
        AdminFooter { groups: dialog.groups; closeId: "exceptions-close"; Layout.topMargin: 4 }
    }
}
