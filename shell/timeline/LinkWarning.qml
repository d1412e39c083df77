import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The warning before a link whose text differs from where it leads.
Dialog {
    id: dialog
    objectName: "link-warning"
    // Given by the dialog stack as the dialog is made.
    property TimelineView view: null
    property string url
    property string message
    width: Theme.rem(32.5)

    contentItem: Column {
        spacing: 12

        Label {
            role: TextRole.Title
            text: I18n.tr("Открыть ссылку?")
        }
        Label {
            role: TextRole.Secondary
            width: parent.width
            text: dialog.message
            wrapMode: Text.Wrap
        }
        Item {
            width: parent.width
            height: buttons.implicitHeight
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                PushButton {
                    objectName: "open-cancel"
                    text: I18n.tr("Отмена")
                    onClicked: dialog.close()
                }
                PushButton {
                    objectName: "open-link"
                    text: I18n.tr("Открыть")
                    style: ButtonStyle.Primary
                    onClicked: {
                        dialog.close()
                        if (dialog.view)
                            dialog.view.open_link(dialog.url)
                    }
                }
            }
        }
    }
}
