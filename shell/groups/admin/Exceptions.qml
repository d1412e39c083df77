import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The members who keep fewer rights than the group allows; a row opens its restriction, "Снять" lifts it.
AdminDialog {
    id: dialog
    property GroupExceptions exceptions
    objectName: "exceptions-dialog"
    title: I18n.tr("Исключения")
    bodySpacing: 8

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
    ListPage {
        names: "exceptions-"
        list: dialog.exceptions
        maximumListHeight: 360
        model: dialog.exceptions.rows
        delegate: MemberRow {
            required property var modelData
            width: ListView.view.width
            person: modelData
            groups: dialog.groups
            onClicked: dialog.exceptions.open(modelData)
            PushButton {
                objectName: "lift-" + modelData.key
                implicitHeight: Theme.rem(1.75)
                text: I18n.tr("Снять")
                onClicked: dialog.exceptions.ask_lift(modelData)
            }
        }
    }
    Note {
        Layout.fillWidth: true
        text: I18n.tr("Участникам из этого списка можно запретить то, что разрешено остальным, — навсегда или на срок.")
    }
    AdminFooter { groups: dialog.groups; closeId: "exceptions-close"; Layout.topMargin: 4 }
}
