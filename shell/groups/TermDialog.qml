import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// A choice of terms: the title, the explanation, one full-width button per choice, then "Отмена".
Dialog {
    id: dialog
    property GroupsState groups
    property TermChoices terms
    objectName: "term-dialog"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        objectName: "term-body"
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: dialog.terms.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: dialog.terms.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        Repeater {
            model: dialog.terms.labels
            delegate: PushButton {
                required property string modelData
                required property int index
                objectName: "term-" + index
                Layout.fillWidth: true
                style: dialog.terms.danger ? "danger" : "plain"
                text: modelData
                onClicked: dialog.terms.choose(index)
            }
        }
        PushButton {
            objectName: "term-cancel"
            Layout.fillWidth: true
            text: I18n.tr("Отмена")
            onClicked: dialog.terms.cancel()
        }
    }
}
