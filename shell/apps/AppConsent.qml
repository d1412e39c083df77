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

        Label {
            objectName: "app-consent-title"
            role: TextRole.Title
            Layout.fillWidth: true
            text: dialog.consent.title
            wrapMode: Text.Wrap
            font.weight: 600
        }
        Label {
            objectName: "app-consent-headline"
            role: TextRole.Secondary
            Layout.fillWidth: true
            text: dialog.consent.headline
            wrapMode: Text.Wrap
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
        Label {
            objectName: "app-consent-able"
            role: TextRole.Body
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: I18n.tr("Приложение сможет")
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
