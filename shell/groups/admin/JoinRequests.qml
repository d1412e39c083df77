import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The people who asked to join by a link that needs approval; each answer reloads the list.
AdminDialog {
    id: dialog
    property JoinRequests requests
    loaded: requests
    objectName: "requests-dialog"
    title: I18n.tr("Заявки на вступление")
    bodySpacing: 2

    ListPage {
        names: "requests-"
        list: dialog.requests
        emptyText: I18n.tr("Заявок нет")
        maximumListHeight: 360
        model: dialog.requests.rows
        delegate: MemberRow {
            required property var modelData
            width: ListView.view.width
            person: modelData
            groups: dialog.groups
            PushButton {
                objectName: "request-yes-" + modelData.key
                style: ButtonStyle.Primary
                implicitHeight: Theme.rem(1.75)
                text: I18n.tr("Принять")
                onClicked: dialog.requests.decide(modelData, true)
            }
            PushButton {
                objectName: "request-no-" + modelData.key
                implicitHeight: Theme.rem(1.75)
                text: I18n.tr("Отклонить")
                onClicked: dialog.requests.decide(modelData, false)
            }
        }
    }
    AdminFooter {
        visible: !dialog.ready
        groups: dialog.groups
        closeId: "links-close"
        Layout.topMargin: 12
    }
    RowLayout {
        visible: dialog.ready
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 8
        PushButton {
            objectName: "requests-all-yes"
            visible: dialog.requests.several
            implicitHeight: Theme.rem(1.75)
            text: I18n.tr("Принять всех")
            onClicked: dialog.requests.accept_all()
        }
        PushButton {
            objectName: "requests-all-no"
            visible: dialog.requests.several
            style: ButtonStyle.Outline
            implicitHeight: Theme.rem(1.75)
            text: I18n.tr("Отклонить всех")
            onClicked: dialog.requests.ask_decline_all()
        }
        Item { Layout.fillWidth: true }
        PushButton {
            objectName: "requests-close"
            text: I18n.tr("Закрыть")
            onClicked: dialog.groups.close_dialog()
        }
    }
}
