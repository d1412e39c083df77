import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages

// The chat picker: a search over the user's chats and the matching chats; a click hands the chat to
// whoever opened the picker.
Dialog {
    id: dialog
    property MessageActions actions
    readonly property var info: actions.picker
    objectName: "chat-picker"
    width: Theme.rem(27.5)
    onClosed: actions.picker_closed()

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: -2
            text: dialog.info.title ?? ""
            role: TextRole.Title
            elide: Text.ElideRight
        }
        SearchField {
            objectName: "forward-search"
            Layout.fillWidth: true
            input: dialog.actions.pickerInput
            textRole: TextRole.Compact
        }
        Label {
            objectName: "forward-none"
            Layout.fillWidth: true
            visible: dialog.info.empty ?? false
            padding: 8
            text: I18n.tr("Чатов не нашлось")
            role: TextRole.Caption
        }
        ListView {
            id: list
            objectName: "forward-chats"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(count * (Theme.rem(2.5) + spacing), 360)
            visible: !(dialog.info.empty ?? true)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.info.rows ?? []
            Controls.ScrollBar.vertical: Scroller {}
            delegate: Controls.AbstractButton {
                id: row
                required property var modelData
                objectName: "forward-to-" + modelData.id
                width: list.width
                height: Theme.rem(2.5)
                hoverEnabled: true
                leftPadding: 8
                rightPadding: 8
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                background: Rectangle {
                    radius: 8
                    color: row.hovered ? Theme.colors.controlHover : "transparent"
                }
                contentItem: Row {
                    spacing: 12
                    Item {
                        width: 32
                        height: 32
                        anchors.verticalCenter: parent.verticalCenter
                        NotesFace {
                            visible: row.modelData.saved
                            size: 32
                        }
                        Avatar {
                            visible: !row.modelData.saved
                            size: 32
                            name: row.modelData.name
                            personIndex: row.modelData.face
                            picture: row.modelData.faced ? dialog.actions.face(row.modelData.id) : null
                        }
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.availableWidth - 44
                        text: row.modelData.name
                        elide: Text.ElideRight
                    }
                }
                onClicked: dialog.actions.pick(modelData.id)
            }
        }
    }
}
