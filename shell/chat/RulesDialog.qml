import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// The community's rules, one block per line, with "Принимаю" and "Отмена"; a failed acceptance shows
// its text under the rules and the dialog stays.
Dialog {
    id: dialog
    objectName: "rules-dialog"
    required property ColumnBarsState view
    required property var lines
    property string failure: ""
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "rules"
        spacing: 8

        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            bottomPadding: 6
            text: I18n.tr("Правила сообщества")
            wrapMode: Text.Wrap
        }
        // Only the lines in sight are made: a server's rules may run to thousands of lines.
        ListView {
            id: box
            objectName: "rules-text"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(360, contentHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Scroller {}
            model: dialog.lines
            delegate: Label {
                role: TextRole.Body
                required property string modelData
                width: ListView.view.width
                // An empty line keeps the height of one.
                text: modelData === "" ? " " : modelData
                wrapMode: Text.Wrap
                lineHeight: 1.5
            }
        }
        ActionFooter {
            Layout.topMargin: 4
            errorName: "rules-failure"
            error: dialog.failure
            cancelName: "rules-cancel"
            actionName: "rules-accept"
            actionText: I18n.tr("Принимаю")
            onCancelClicked: dialog.view.rules_cancel()
            onActionClicked: dialog.view.accept_rules(dialog)
        }
    }
}
