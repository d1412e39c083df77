import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// A question before an action: the title, the text when there is one, then the cancel button, any
// further choices, and the action (in `actionStyle`, destructive unless said) at the end. Where going on
// is the risk (`cancelDefault`), cancel takes the accent and Enter. `names` prefixes the parts' names.
Dialog {
    id: dialog
    property string names: "confirm-"
    property string title
    property string text
    property string cancelText: I18n.tr("Отмена")
    property string actionText
    property int actionStyle: ButtonStyle.Destructive
    property bool cancelDefault: false
    property string bodyName: names + "body"
    property string textName: "text"
    property string cancelName: "cancel"
    property string actionName: "action"
    // Buttons between the cancel and the action.
    default property alias choices: middle.data
    signal cancelled()
    signal confirmed()
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        objectName: dialog.bodyName
        spacing: 12

        Label {
            objectName: dialog.names + "title"
            Layout.fillWidth: true
            role: TextRole.Title
            wrapMode: Text.Wrap
            text: dialog.title
        }
        Label {
            objectName: dialog.names + dialog.textName
            Layout.fillWidth: true
            visible: dialog.text !== ""
            role: TextRole.Secondary
            wrapMode: Text.Wrap
            text: dialog.text
        }
        FormFooter {
            Layout.topMargin: 4
            primary: dialog.cancelDefault ? cancel : null
            // The cancel and the further choices; a positioner, so that a hidden choice takes no room.
            Row {
                id: middle
                spacing: 8
                PushButton {
                    id: cancel
                    objectName: dialog.names + dialog.cancelName
                    text: dialog.cancelText
                    style: dialog.cancelDefault ? ButtonStyle.Primary : ButtonStyle.Secondary
                    onClicked: dialog.cancelled()
                }
            }
            PushButton {
                objectName: dialog.names + dialog.actionName
                text: dialog.actionText
                style: dialog.actionStyle
                onClicked: dialog.confirmed()
            }
        }
    }
}
