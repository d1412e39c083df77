import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// The chat's threads: the header with its close control, the tabs of active and archived threads, and
// one entry per thread (title, lock, unread badge, the last message and the counts).
SidePanel {
    id: column
    objectName: "threads-column"
    readonly property var plan: sideView.threads(sideView.revision)

    Column {
        anchors.fill: parent
        visible: column.plan.present

        ColumnHeader {
            id: header
            Label {
                objectName: "threads-title"
                role: TextRole.Name
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.tr("Ветки")
            }
            ColumnButton {
                objectName: "threads-close"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                label: I18n.tr("Закрыть ветки")
                onClicked: ThreadsOf.of(column.shell).close_threads()
            }
        }

        Row {
            id: tabs
            x: 8
            topPadding: 8
            bottomPadding: 8
            spacing: 4
            TextButton {
                objectName: "threads-going"
                text: I18n.tr("Активные")
                selected: column.sideView.tab_selected(false, column.sideView.revision)
                onClicked: ThreadsOf.of(column.shell).threads_tab(false)
            }
            TextButton {
                objectName: "threads-archived"
                text: I18n.tr("Архив")
                selected: column.sideView.tab_selected(true, column.sideView.revision)
                onClicked: ThreadsOf.of(column.shell).threads_tab(true)
            }
        }

        // Only the entries in sight are made.
        ListView {
            id: entries
            objectName: "threads"
            width: parent.width
            height: parent.height - header.height - tabs.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            spacing: 2
            topMargin: 8
            bottomMargin: 8
            model: column.sideView.entryRows
            Controls.ScrollBar.vertical: Scroller {}

            header: StatusText {
                width: entries.width
                visible: column.plan.status !== ""
                height: visible ? implicitHeight : 0
                text: column.plan.status
            }
            delegate: Rectangle {
                id: entry
                required property int index
                readonly property var plan: column.sideView.entry(index, column.sideView.revision)
                objectName: "thread-entry-" + plan.root
                x: 8
                width: entries.width - 16
                height: lines.height + 16
                radius: 10
                color: area.containsMouse ? Theme.colors.faintTint : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: plan.label

                Column {
                    id: lines
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 2
                    Row {
                        width: parent.width
                        spacing: 6
                        Label {
                            role: TextRole.Name
                            width: Math.min(implicitWidth, parent.width - (lock.visible ? 18 : 0)
                                            - (badge.visible ? badge.width + 6 : 0))
                            text: entry.plan.title
                            elide: Text.ElideRight
                        }
                        Icon {
                            id: lock
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.plan.locked
                            name: "lock"
                            size: 12
                            color: Theme.colors.mutedText
                        }
                        Rectangle {
                            id: badge
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.plan.unread !== ""
                            width: count.implicitWidth + 12
                            height: count.implicitHeight + 2
                            radius: 10
                            color: Theme.colors.accent
                            Label {
                                id: count
                                role: TextRole.Small
                                anchors.centerIn: parent
                                text: entry.plan.unread
                                color: Theme.colors.onAccent
                            }
                        }
                    }
                    Label {
                        role: TextRole.Detail
                        width: parent.width
                        visible: entry.plan.last !== ""
                        text: entry.plan.last
                        elide: Text.ElideRight
                    }
                    Label {
                        role: TextRole.Fine
                        width: parent.width
                        text: entry.plan.counts
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: ThreadsOf.of(column.shell).open_thread(column.shell.centreId, entry.plan.root)
                }
            }
            footer: StatusText {
                objectName: "threads-shown"
                width: entries.width
                visible: column.plan.footer !== ""
                height: visible ? implicitHeight : 0
                text: column.plan.footer
            }
        }
    }
}
