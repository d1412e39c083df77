import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// What was shared in the open chat, one kind at a time: the heading and close button, the kinds' tabs
// (the chosen one with its label), then the tiles of photos and videos or the rows of files, voice
// messages and links, with the further page's button. A right click on an item shows it in the chat.
SidePanel {
    id: column
    objectName: "shared-column"
    readonly property var plan: sideView.shared(sideView.revision)
    readonly property var tabs: sideView.tabs(sideView.revision)

    ColumnHeader {
        id: header
        ruled: false
        height: Theme.rem(3)
        Label {
            objectName: "shared-heading"
            role: TextRole.Name
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.tr("Медиа и файлы")
        }
        ColumnButton {
            objectName: "shared-close"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            round: false
            icon: column.plan.closeIcon
            label: column.plan.closeLabel
            onClicked: ThreadsOf.of(column.shell).close_shared()
        }
    }

    Row {
        id: kinds
        objectName: "shared-kinds"
        anchors.top: header.bottom
        x: 8
        width: parent.width - 16
        spacing: 4
        Repeater {
            model: column.tabs.length
            delegate: Rectangle {
                id: tab
                required property int index
                readonly property var plan: column.tabs[index]
                objectName: "shared-" + plan.key
                width: plan.selected ? kinds.width - 3 * (32 + kinds.spacing) : 32
                height: 32
                radius: 8
                color: plan.selected ? Theme.colors.tintStrong : area.containsMouse ? Theme.colors.controlHover : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: plan.label
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tab.plan.icon
                        size: 15
                        color: tab.plan.selected ? Theme.colors.text : Theme.colors.mutedText
                    }
                    Label {
                        role: TextRole.Label
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tab.plan.selected
                        text: tab.plan.label
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: ThreadsOf.of(column.shell).shared_tab(tab.plan.key)
                }
                // Above the pointer area, which keeps the hover to itself.
                Hint { text: plan.label }
            }
        }
    }

    Flickable {
        objectName: "shared"
        anchors.top: kinds.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Scroller {}

        Column {
            id: body
            x: 8
            width: parent.width - 16
            bottomPadding: 8
            spacing: 4

            LoadStatus {
                retryName: "shared-retry"
                listing: column.plan.items
                failed: column.plan.failed
                text: column.plan.status
                onRetry: ThreadsOf.of(column.shell).shared_retry()
            }
            Flow {
                width: parent.width
                visible: column.plan.grid
                spacing: 4
                Repeater {
                    model: column.plan.grid && column.plan.items ? column.plan.count : 0
                    delegate: SharedTile {
                        required property int index
                        shell: column.shell
                        side: column.sideView
                        plan: column.sideView.item(index, column.sideView.revision)
                    }
                }
            }
            Repeater {
                model: !column.plan.grid && column.plan.items ? column.plan.count : 0
                delegate: SharedRow {
                    required property int index
                    width: body.width
                    shell: column.shell
                    plan: column.sideView.item(index, column.sideView.revision)
                }
            }
            TextButton {
                objectName: "shared-more"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: column.plan.items && column.plan.more
                text: column.plan.moreLabel
                onClicked: ThreadsOf.of(column.shell).shared_more()
            }
        }
    }
}
