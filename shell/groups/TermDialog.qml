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
        Label {
            Layout.fillWidth: true
            role: TextRole.Title
            wrapMode: Text.Wrap
            text: dialog.terms.title
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            role: TextRole.Secondary
            wrapMode: Text.Wrap
            text: dialog.terms.text
        }
        // fixed: the terms offered
        Repeater {
            model: dialog.terms.labels
            delegate: PushButton {
                required property string modelData
                required property int index
                objectName: "term-" + index
                Layout.fillWidth: true
                style: dialog.terms.danger ? ButtonStyle.Destructive : ButtonStyle.Secondary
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
