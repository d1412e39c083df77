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
        // fixed: the kinds of shared items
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
                    onClicked: ThreadsOf.of(column.shell).shared_tab(tab.plan.kind)
                }
                // Above the pointer area, which keeps the hover to itself.
                Hint { text: plan.label }
            }
        }
    }

    Column {
        id: status
        anchors.top: kinds.bottom
        anchors.topMargin: 8
        x: 8
        width: parent.width - 16
        spacing: 4
        LoadStatus {
            retryName: "shared-retry"
            listing: column.plan.items
            failed: column.plan.failed
            text: column.plan.status
            onRetry: ThreadsOf.of(column.shell).shared_retry()
        }
    }

    component More: Item {
        width: parent ? parent.width : 0
        height: more.visible ? more.height + 8 : 8
        TextButton {
            id: more
            objectName: "shared-more"
            y: 4
            anchors.horizontalCenter: parent.horizontalCenter
            visible: column.plan.items && column.plan.more
            text: column.plan.moreLabel
            onClicked: ThreadsOf.of(column.shell).shared_more()
        }
    }

    // Only the tiles and rows in sight are made: a column of a thousand items costs a screenful.
    GridView {
        id: tiles
        objectName: "shared-tiles"
        visible: column.plan.grid && column.plan.items
        anchors.top: status.bottom
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        cellWidth: 76
        cellHeight: 76
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: visible ? column.sideView.sharedItems : null
        Controls.ScrollBar.vertical: Scroller {}
        delegate: SharedTile {
            shell: column.shell
            side: column.sideView
        }
        footer: More { width: tiles.width }
    }
    ListView {
        id: rows
        objectName: "shared-rows"
        visible: !column.plan.grid && column.plan.items
        anchors.top: status.bottom
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        spacing: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: visible ? column.sideView.sharedItems : null
        Controls.ScrollBar.vertical: Scroller {}
        delegate: SharedRow {
            width: rows.width
            shell: column.shell
        }
        footer: More { width: rows.width }
    }
}
