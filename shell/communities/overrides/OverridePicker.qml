import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// Finding the member who gets an override: the community's members matching the typed name or username.
Dialog {
    id: dialog
    property GroupsState groups
    property OverridePickerState picker
    objectName: "override-picker"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 8
        DialogTitle { text: I18n.tr("Участник") }
        Field {
            objectName: "pick-search"
            Layout.fillWidth: true
            input: dialog.picker.search
        }
        Spinner {
            objectName: "pick-loading"
            visible: dialog.picker.state === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }
        Text {
            objectName: "pick-failure"
            visible: dialog.picker.state === "failed"
            Layout.fillWidth: true
            text: dialog.picker.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        PermissionNote {
            objectName: "pick-none"
            visible: dialog.picker.state === "empty"
            text: I18n.tr("Никого не нашлось")
        }
        ListView {
            objectName: "pick-people"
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
                objectName: "pick-" + modelData.user
                width: ListView.view.width
                person: modelData
                groups: dialog.groups
                onClicked: dialog.picker.choose(modelData.user)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "pick-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.picker.cancel()
            }
        }
    }
}
