import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// The people the user has blocked, each with its unblock button.
Dialog {
    id: dialog
    property SidebarState sidebar
    objectName: "blocked"
    width: Theme.rem(27.5)
    readonly property var people: { if (!dialog.sidebar) return []; dialog.sidebar.revision; return dialog.sidebar.blocked_people() }

    contentItem: ColumnLayout {
        // The dialog's name on an item, where the views' lookups find it.
        objectName: "blocked"
        spacing: 2

        Label {
            Layout.bottomMargin: 6
            text: I18n.tr("Заблокированные")
            role: TextRole.Title
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: I18n.tr("Они не могут писать вам, а вы — им.")
            role: TextRole.Caption
            wrapMode: Text.Wrap
        }
        Label {
            role: TextRole.Note
            visible: dialog.people.length === 0
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: I18n.tr("Вы никого не заблокировали.")
        }
        ListView {
            objectName: "blocked-people"
            visible: dialog.people.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(360, contentHeight)
            clip: true
            spacing: 2
            model: dialog.people
            delegate: PersonRow {
                required property var modelData
                width: ListView.view.width
                name: modelData.name
                personIndex: modelData.face
                picture: { dialog.sidebar.revision; return modelData.photo !== "" ? dialog.sidebar.picture(modelData.photo) : null }
                PushButton {
                    objectName: "unblock-" + modelData.id
                    text: I18n.tr("Разблокировать")
                    implicitHeight: Theme.rem(1.75)
                    onClicked: dialog.sidebar.ask_block(modelData.id, modelData.name, false)
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: close.implicitHeight
            PushButton {
                id: close
                objectName: "blocked-close"
                anchors.right: parent.right
                text: I18n.tr("Закрыть")
                onClicked: dialog.sidebar.close_dialogs(1)
            }
        }
    }
}
