import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// Leaving the role editor with changes: go on editing, or drop them.
Dialog {
    id: dialog
    property GroupsState groups
    property RoleEditor editor
    property string title
    objectName: "role-discard"
    width: Theme.rem(32.5)

    contentItem: ColumnLayout {
        spacing: 12
        DialogTitle { text: dialog.title }
        Text {
            Layout.fillWidth: true
            text: I18n.tr("Введённое не сохранится.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "role-keep"
                text: I18n.tr("Продолжить")
                onClicked: dialog.editor.keep()
            }
            PushButton {
                objectName: "role-drop"
                style: "danger"
                text: I18n.tr("Не сохранять")
                onClicked: dialog.editor.drop()
            }
        }
    }
}
