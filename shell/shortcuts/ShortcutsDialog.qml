import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Shortcuts

// The keyboard shortcuts: one row per shortcut, its description at the left and its keys in a key cap
// at the right.
Dialog {
    id: dialog
    property ShortcutsState shortcuts: null
    width: Theme.rem(27.5)

    // The popup is no item of the window: its content carries the dialog's id.
    contentItem: Column {
        objectName: "shortcuts"
        spacing: 12

        Label {
            text: I18n.tr("Сочетания клавиш")
            role: TextRole.Title
        }

        Column {
            width: parent.width
            spacing: 2

            // fixed: the program's key bindings
            Repeater {
                model: dialog.shortcuts ? dialog.shortcuts.rows_list() : []
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "shortcut-" + index
                    width: parent.width
                    height: Math.max(Theme.rem(2.5), description.implicitHeight)

                    Label {
                        id: description
                        anchors.left: parent.left
                        anchors.right: cap.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.description
                        elide: Text.ElideRight
                    }
                    Keycap {
                        id: cap
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        key: modelData.keys
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: close.implicitHeight

            PushButton {
                id: close
                objectName: "shortcuts-close"
                anchors.right: parent.right
                text: I18n.tr("Закрыть")
                onClicked: dialog.close()
            }
        }
    }
}
