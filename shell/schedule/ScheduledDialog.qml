import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Schedule

// The scheduled messages of a chat, or the reminders of the saved-messages chat: a spinner while the
// list loads, its failure with a retry, its empty text, or one row a planned message with its menu.
Dialog {
    id: dialog
    required property ScheduledListing listing
    property Shell shell
    objectName: "scheduled"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "scheduled-body"
        spacing: 8

        Label {
            objectName: "scheduled-title"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: dialog.listing.title
            role: TextRole.Title
        }

        Item {
            objectName: "scheduled-loading"
            visible: dialog.listing.state === ScheduledListing.Empty
            Layout.fillWidth: true
            implicitHeight: spinner.implicitHeight + 48
            Spinner {
                id: spinner
                anchors.centerIn: parent
                running: parent.visible
            }
        }

        ColumnLayout {
            visible: dialog.listing.state === ScheduledListing.Failed
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 8
            Note {
                objectName: "scheduled-failure"
                Layout.fillWidth: true
                text: dialog.listing.failure
            }
            PushButton {
                objectName: "scheduled-retry"
                text: I18n.tr("Повторить")
                implicitHeight: Theme.rem(1.875)
                onClicked: dialog.listing.retry()
            }
        }

        Label {
            objectName: "scheduled-empty"
            role: TextRole.Note
            visible: dialog.listing.state === ScheduledListing.Loaded && dialog.listing.rows.length === 0
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            text: dialog.listing.emptyText
            wrapMode: Text.Wrap
        }

        ListView {
            id: list
            objectName: "scheduled-list"
            visible: dialog.listing.state === ScheduledListing.Loaded && dialog.listing.rows.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(420, contentHeight)
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.listing.rows
            Controls.ScrollBar.vertical: Scroller { policy: list.contentHeight > list.height ? Controls.ScrollBar.AsNeeded : Controls.ScrollBar.AlwaysOff }
            delegate: ScheduledRow {
                required property var modelData
                width: list.width
                row: modelData
                listing: dialog.listing
            }
        }

        Note {
            objectName: "scheduled-hint"
            visible: dialog.listing.state === ScheduledListing.Loaded && dialog.listing.rows.length > 0
            Layout.fillWidth: true
            text: I18n.tr("Отправятся сами в своё время. В меню сообщения его можно отправить сейчас, перенести или удалить.")
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "scheduled-close"
                text: I18n.tr("Закрыть")
                onClicked: dialog.close()
            }
        }
    }
}
