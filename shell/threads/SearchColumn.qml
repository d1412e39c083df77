import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads

// Search in the open chat: the query input with its close button, then the count line, one row per
// result with its matches highlighted and the further page's button, or the state's one line.
SidePanel {
    id: column
    objectName: "search-column"
    readonly property var plan: sideView.search(sideView.revision)

    ColumnHeader {
        id: header
        ruled: false
        Field {
            id: field
            objectName: "search-input"
            anchors.left: parent.left
            anchors.right: close.left
            anchors.leftMargin: 8
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            input: column.shell.chatSearchInput
            leftPadding: 30
            Icon {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 14
                color: Theme.colors.faint
            }
            Component.onCompleted: forceActiveFocus()
        }
        ColumnButton {
            id: close
            objectName: "search-close"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            label: I18n.tr("Закрыть поиск")
            onClicked: column.shell.close_search()
        }
    }

    // Only the hits in sight are made; a further page inserts its rows below the others.
    ListView {
        id: results
        objectName: "found"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        model: column.sideView.hitRows
        Controls.ScrollBar.vertical: Scroller {}

        header: Column {
            width: results.width

            Label {
                objectName: "found-count"
                role: TextRole.Fine
                visible: column.plan.hits
                leftPadding: 12
                topPadding: 4
                bottomPadding: 4
                text: column.plan.countLine
            }
            LoadStatus {
                retryName: "found-retry"
                listing: column.plan.hits
                failed: column.plan.failed
                text: column.plan.status
                onRetry: ThreadsOf.of(column.shell).search_retry()
            }
        }
        delegate: Pressable {
            id: hit
            required property int index
            readonly property var plan: column.sideView.hit(index, column.sideView.revision)
            objectName: "hit-" + plan.id
            x: 4
            width: results.width - 8
            height: lines.height + 12
            label: plan.label
            arrowScope: results
            color: hovered ? Theme.colors.faintTint : "transparent"
            onClicked: ThreadsOf.of(column.shell).hit_clicked(hit.plan.id)

            Column {
                id: lines
                x: 8
                y: 6
                width: parent.width - 16
                spacing: 2
                Item {
                    width: parent.width
                    height: name.implicitHeight
                    Label {
                        id: name
                        role: TextRole.Label
                        width: Math.min(implicitWidth, parent.width - time.implicitWidth - 8)
                        text: hit.plan.name
                        elide: Text.ElideRight
                    }
                    Label {
                        id: time
                        role: TextRole.Small
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: hit.plan.time
                    }
                }
                StyledText {
                    id: words
                    width: parent.width
                    height: Math.min(implicitHeight, lineHeight * 2 + 1)
                    clip: true
                    wrap: true
                    text: hit.plan.text
                    marks: hit.plan.marks
                    markColor: Theme.colors.link
                    color: Theme.colors.textSecondary
                    font: Theme.textFont(TextRole.Detail)
                }
            }
        }
        footer: Item {
            width: results.width
            height: more.visible ? more.height + 16 : 8
            TextButton {
                id: more
                objectName: "found-more"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: column.plan.more
                text: column.plan.moreLabel
                enabled: column.plan.moreEnabled
                onClicked: ThreadsOf.of(column.shell).search_more()
            }
        }
    }
}
