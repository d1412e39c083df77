import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// The day and time picker: a day of the list and a time of day, checked against the clock and the
// caller's lead on every change; the confirm button carries the moment of the last check.
Dialog {
    id: dialog
    required property WhenState when
    property Shell shell
    objectName: "when-dialog"
    width: Theme.rem(22.5)

    contentItem: ColumnLayout {
        objectName: "when"
        spacing: 12

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: dialog.when.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                spacing: 4
                Note { text: I18n.tr("День") }
                ComboBox {
                    id: days
                    objectName: "when-day"
                    Layout.fillWidth: true
                    model: dialog.when.labels
                    currentIndex: dialog.when.day
                    displayText: currentIndex >= 0 ? currentText : I18n.tr("День")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.875)
                    implicitHeight: Theme.rem(2)
                    palette.window: Theme.colors.popover
                    palette.text: Theme.colors.text
                    palette.windowText: Theme.colors.text
                    palette.buttonText: Theme.colors.text
                    palette.highlight: Theme.colors.tintStrong
                    palette.highlightedText: Theme.colors.text
                    palette.base: Theme.colors.popover
                    palette.light: Theme.colors.controlHover
                    palette.midlight: Theme.colors.controlHover
                    palette.button: Theme.colors.popover
                    popup.height: Math.min(280, popup.contentItem.implicitHeight + 2)
                    background: Rectangle {
                        radius: 8
                        color: days.hovered ? Theme.colors.controlHover : Theme.colors.control
                    }
                    contentItem: Text {
                        leftPadding: 10
                        text: days.displayText
                        textFormat: Text.PlainText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        color: Theme.colors.text
                        font: days.font
                    }
                    indicator: Icon {
                        x: days.width - width - 8
                        y: (days.height - height) / 2
                        name: "chevron-down"
                        size: 16
                        color: Theme.colors.textSecondary
                    }
                    onActivated: dialog.when.choose_day(currentText)
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignBottom
                spacing: 4
                Note { text: I18n.tr("Время") }
                TextField {
                    id: time
                    objectName: "time-field"
                    implicitWidth: Theme.rem(5.5)
                    implicitHeight: Theme.rem(2)
                    text: dialog.when.time
                    inputMask: "09:99"
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.875)
                    color: Theme.colors.text
                    background: Rectangle {
                        radius: 8
                        color: Theme.colors.control
                        border.width: time.activeFocus ? 1 : 0
                        border.color: Theme.colors.accent
                    }
                    onTextEdited: dialog.when.set_time(text)
                }
            }
        }
        Text {
            objectName: "when-line"
            Layout.fillWidth: true
            text: dialog.when.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.when.valid ? Theme.colors.text : Theme.colors.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SidebarButton {
                objectName: "when-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.when.cancel()
            }
            SidebarButton {
                objectName: "when-done"
                text: dialog.when.doneLabel
                style: "primary"
                enabled: dialog.when.valid
                onClicked: dialog.when.done()
            }
        }
    }
}
