import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// One planned message: when it goes (and whether silently), its text in at most three lines, its
// delivery failure, and the menu button of its actions.
Rectangle {
    id: row
    required property var row
    required property ScheduledListing listing
    objectName: "scheduled-row-" + row.id
    radius: 10
    color: Theme.colors.raised
    implicitHeight: Math.max(lines.implicitHeight, menuButton.height) + 16

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ColumnLayout {
            id: lines
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.row.when
                role: TextRole.Caption
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: row.row.text
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                clip: true
            }
            Label {
                role: TextRole.Error
                visible: row.row.failure !== ""
                Layout.fillWidth: true
                text: row.row.failure
                wrapMode: Text.Wrap
            }
        }

        Controls.AbstractButton {
            id: menuButton
            objectName: "scheduled-menu-" + row.row.id
            Layout.alignment: Qt.AlignTop
            implicitWidth: 28
            implicitHeight: 28
            Accessible.name: I18n.tr("Действия")
            background: Rectangle {
                radius: 8
                color: menuButton.hovered ? Theme.colors.controlHover : "transparent"
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "ellipsis-vertical"
                    size: 16
                    color: Theme.colors.textSecondary
                }
            }
            Hint { text: I18n.tr("Действия") }
            onClicked: menu.createObject(row).popup(menuButton, 0, menuButton.height)
        }
    }

    Component {
        id: menu
        ScheduledRowMenu {
            listing: row.listing
            message: row.row.id
        }
    }
}
