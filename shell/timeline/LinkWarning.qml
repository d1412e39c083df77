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

        Text {
            text: I18n.tr("Открыть ссылку?")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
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
