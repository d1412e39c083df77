import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages

// The quote dialog: the message's words, read-only, to select from; "Цитировать" takes the selection.
Dialog {
    id: dialog
    property MessageActions actions
    readonly property var info: actions.quote
    // The words as last selected while they had the focus: the press on "Цитировать" (or Tab) takes the
    // focus, and the field may let its selection go then.
    property int selectedStart: 0
    property int selectedEnd: 0
    objectName: "quote"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: I18n.tr("Цитата")
            role: TextRole.Title
        }
        Label {
            Layout.fillWidth: true
            text: I18n.tr("Выделите слова, которые хотите процитировать.")
            role: TextRole.Secondary
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            // Two to twelve lines, then the words scroll.
            Layout.preferredHeight: Math.min(Math.max(area.contentHeight, metrics.lineSpacing * 2),
                                             metrics.lineSpacing * 12) + 16
            radius: 8
            color: Theme.colors.control
            FontMetrics { id: metrics; font: area.font }
            Flickable {
                anchors.fill: parent
                anchors.margins: 8
                contentHeight: area.contentHeight
                clip: true
                TextEdit {
                    id: area
                    objectName: "quote-text"
                    width: parent.width
                    text: dialog.info.text ?? ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    persistentSelection: true
                    wrapMode: TextEdit.Wrap
                    color: Theme.colors.text
                    selectionColor: Theme.colors.tintStrong
                    selectedTextColor: Theme.colors.text
                    font: Theme.textFont(TextRole.Message)
                    Component.onCompleted: forceActiveFocus()
                    function keep() {
                        if (activeFocus) {
                            dialog.selectedStart = selectionStart
                            dialog.selectedEnd = selectionEnd
                        }
                    }
                    onSelectionStartChanged: keep()
                    onSelectionEndChanged: keep()
                }
            }
        }
        // The error's line is kept while there is none, so that the buttons stay under the pointer when
        // one comes.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(quoteError.visible ? quoteError.implicitHeight : 0, Math.ceil(errorLine.height))
            FontMetrics { id: errorLine; font: Theme.textFont(TextRole.Error) }
            Label {
                id: quoteError
                objectName: "quote-error"
                width: parent.width
                visible: (dialog.info.error ?? "") !== ""
                text: dialog.info.error ?? ""
                role: TextRole.Error
                wrapMode: Text.Wrap
            }
        }
        Row {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            PushButton {
                objectName: "quote-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.actions.close_dialogs(1)
            }
            PushButton {
                objectName: "quote-take"
                text: I18n.tr("Цитировать")
                style: ButtonStyle.Primary
                onClicked: dialog.actions.take_quote(dialog.selectedStart, dialog.selectedEnd)
            }
        }
    }
}
