import QtQuick
import Wemb.Ui
import Wemb.Shell

// The multi-select bar in the composer's place: cancel, how many are chosen, and the three actions.
Item {
    id: bar
    objectName: "selection-bar"
    required property Shell shell
    required property ChatState view
    readonly property var plan: view.selection(view.revision)
    implicitHeight: card.height + 8 + 16

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        height: 48
        radius: 12
        color: Theme.colors.raised

        ChatButton {
            id: cancel
            objectName: "selection-cancel"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            label: I18n.tr("Отменить выбор")
            icon: "x"
            onClicked: bar.view.selection_cancel()
        }
        Text {
            anchors.left: cancel.right
            anchors.leftMargin: 8
            anchors.right: actions.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: bar.plan.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.875)
            font.weight: Font.Medium
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: [["selection-copy", I18n.tr("Копировать"), "copy", "copy"],
                        ["selection-forward", I18n.tr("Переслать"), "forward", "forward"],
                        ["selection-delete", I18n.tr("Удалить"), "trash", "delete"]]
                ChatButton {
                    required property var modelData
                    objectName: modelData[0]
                    label: modelData[1]
                    icon: modelData[2]
                    active: bar.plan.any
                    opacity: active ? 1 : 0.4
                    onClicked: bar.view.selection_action(modelData[3])
                }
            }
        }
    }
}
