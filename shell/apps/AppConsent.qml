import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Apps

// A live app's consent: the title, who made it, two warnings, what it will be able to do, then
// "Не открывать" and "Открыть".
Dialog {
    id: dialog
    required property Consent consent
    objectName: "app-consent"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 10

        Text {
            objectName: "app-consent-title"
            Layout.fillWidth: true
            text: dialog.consent.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: 600
        }
        Text {
            objectName: "app-consent-headline"
            Layout.fillWidth: true
            text: dialog.consent.headline
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.8125)
        }
        Repeater {
            model: [dialog.consent.first, dialog.consent.second]
            delegate: Text {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
            }
        }
        Text {
            objectName: "app-consent-able"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: I18n.tr("Приложение сможет")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
            font.weight: 600
        }
        Repeater {
            model: dialog.consent.lines
            delegate: Text {
                required property string modelData
                required property int index
                objectName: "app-consent-line-" + index
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "app-consent-no"
                text: I18n.tr("Не открывать")
                onClicked: dialog.consent.answer(false)
            }
            PushButton {
                objectName: "app-consent-yes"
                text: I18n.tr("Открыть")
                style: ButtonStyle.Primary
                onClicked: dialog.consent.answer(true)
            }
        }
    }
}
