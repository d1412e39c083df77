import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The open community's roles, highest first and «@все» last; a row opens its editor, its arrows move it.
Dialog {
    id: dialog
    property GroupsState groups
    property RoleList list
    objectName: "roles-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 2
        DialogTitle { text: I18n.tr("Роли") }
        PushButton {
            objectName: "role-new"
            visible: dialog.list.canCreate
            Layout.bottomMargin: 8
            text: I18n.tr("Новая роль")
            onClicked: dialog.list.create()
        }
        ListView {
            objectName: "roles"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.list.rows
            ScrollBar.vertical: Scroller {}
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: "role-" + modelData.id
                width: ListView.view.width
                height: Theme.rem(3)
                radius: 8
                color: hover.hovered ? Theme.colors.controlHover : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.list.open(row.modelData.id)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 8
                    spacing: 10
                    Rectangle {
                        width: 12
                        height: 12
                        radius: 6
                        color: row.modelData.colour < 0 ? Theme.colors.textMuted : Theme.personAt(row.modelData.colour)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.colors.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.875)
                        }
                        Text {
                            visible: row.modelData.everyone
                            text: I18n.tr("Права всех участников")
                            textFormat: Text.PlainText
                            color: Theme.colors.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.75)
                        }
                    }
                    Item {
                        objectName: "role-" + row.modelData.id + "-arrows"
                        visible: row.modelData.arrows
                        implicitWidth: arrows.width
                        implicitHeight: arrows.height
                        // A press inside the arrows stays with them.
                        MouseArea { anchors.fill: parent }
                        Row {
                            id: arrows
                            spacing: 2
                            ChatButton {
                                objectName: "role-" + row.modelData.id + "-up"
                                icon: "arrow-up"
                                label: I18n.tr("Выше")
                                size: 28
                                iconSize: 16
                                active: row.modelData.up
                                opacity: active ? 1 : 0.35
                                onClicked: dialog.list.move(row.modelData.id, true)
                            }
                            ChatButton {
                                objectName: "role-" + row.modelData.id + "-down"
                                icon: "arrow-down"
                                label: I18n.tr("Ниже")
                                size: 28
                                iconSize: 16
                                active: row.modelData.down
                                opacity: active ? 1 : 0.35
                                onClicked: dialog.list.move(row.modelData.id, false)
                            }
                        }
                    }
                    Icon {
                        name: "chevron-right"
                        size: 14
                        color: Theme.colors.textMuted
                    }
                }
            }
        }
        Note {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: I18n.tr("Роль выше управляет теми, у кого роли ниже.")
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "roles-close"
                text: I18n.tr("Закрыть")
                onClicked: dialog.list.close()
            }
        }
    }
}
