import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The people who asked to join by a link that needs approval; each answer reloads the list.
Dialog {
    id: dialog
    property GroupsState groups
    property JoinRequests requests
    readonly property bool listed: requests.state === LoadedList.Ready
    objectName: "requests-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "requests-body"
        spacing: 2
        Label { role: TextRole.Title; Layout.fillWidth: true; Layout.bottomMargin: 6; wrapMode: Text.Wrap; text: I18n.tr("Заявки на вступление") }
        Spinner {
            visible: dialog.requests.state === LoadedList.Loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        Note {
            objectName: "requests-failed"
            visible: dialog.requests.state === LoadedList.Failed
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: dialog.requests.failure
        }
        Text {
            objectName: "requests-none"
            visible: dialog.requests.state === LoadedList.Empty
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: I18n.tr("Заявок нет")
            textFormat: Text.PlainText
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        ListView {
            objectName: "requests"
            visible: dialog.listed
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.requests.rows
            Controls.ScrollBar.vertical: Scroller {}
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
            visible: !dialog.listed
            groups: dialog.groups
            closeId: "links-close"
            Layout.topMargin: 12
        }
        RowLayout {
            visible: dialog.listed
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
}
