import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The whole of a text the bubble shows cut: the reader lays out and paints only the pages in sight.
Dialog {
    id: dialog
    objectName: "whole-text"
    // Given by the dialog stack as the dialog is made.
    property TimelineView view: null
    width: Math.min(Theme.rem(40), (parent ? parent.width : Theme.rem(44)) - Theme.rem(4))
    height: Math.max(Theme.rem(12), (parent ? parent.height : Theme.rem(40)) - Theme.rem(6))

    contentItem: Column {
        spacing: 12

        Label {
            role: TextRole.Title
            text: I18n.tr("Сообщение")
        }
        TextReader {
            objectName: "whole-reader"
            width: parent.width
            height: parent.height - y - close.height - parent.spacing
            pages: dialog.view.readerPages
            font: Theme.textFont(TextRole.Message)
            lineSpacing: 1.4
            onActivated: (start, length) => {
                if (dialog.view)
                    dialog.view.reader_clicked(start)
            }
        }
        PushButton {
            id: close
            objectName: "whole-close"
            anchors.right: parent.right
            text: I18n.tr("Закрыть")
            onClicked: dialog.close()
        }
    }
}
