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
        }
        Label {
            objectName: "app-consent-headline"
            role: TextRole.Detail
            Layout.fillWidth: true
            text: dialog.consent.headline
            wrapMode: Text.Wrap
        }
        Repeater {
            model: [dialog.consent.first, dialog.consent.second]
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "app-consent-able"
            role: TextRole.Strong
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: I18n.tr("Приложение сможет")
        }
        // fixed: what the app may do, in the program's own lines
        Repeater {
            model: dialog.consent.lines
            delegate: Label {
                required property string modelData
                required property int index
                objectName: "app-consent-line-" + index
                Layout.fillWidth: true
                text: modelData
                wrapMode: Text.Wrap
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
