import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages

// The multi-select bar in the composer's place: cancel, the count, and copy, forward and delete.
Rectangle {
    id: bar
    objectName: "selection-bar"
    required property MessageActions actions
    readonly property selectionPlan info: actions.bar
    visible: info.on
    implicitHeight: visible ? 56 : 0
    height: implicitHeight
    color: Theme.colors.panel

    EdgeLine { atTop: true }

    BarButton {
        id: cancel
        objectName: "selection-cancel"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        hint: I18n.tr("Отменить выбор")
        iconName: "x"
        iconSize: 18
        onClicked: bar.actions.bar_cancel()
    }

    Label {
        objectName: "selection-title"
        role: TextRole.Subject
        anchors.left: cancel.right
        anchors.leftMargin: 12
        anchors.right: buttons.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: bar.info.title
        elide: Text.ElideRight
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Repeater {
            model: [
                { id: "selection-copy", action: SelectionAction.Copy, label: I18n.tr("Копировать"), icon: "copy", on: bar.info.copy, danger: false },
                { id: "selection-forward", action: SelectionAction.Forward, label: I18n.tr("Переслать"), icon: "forward", on: bar.info.forward, danger: false },
                { id: "selection-delete", action: SelectionAction.Delete, label: I18n.tr("Удалить"), icon: "trash", on: bar.info.remove, danger: true }
            ]
            delegate: PushButton {
                id: action
                required property var modelData
                objectName: modelData.id
                enabled: modelData.on
                opacity: enabled ? 1 : 0.4
                implicitHeight: 36
                leftPadding: 12
                rightPadding: 12
                Accessible.name: modelData.label
                contentItem: Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: action.modelData.icon
                        size: 16
                        color: action.modelData.danger ? Theme.colors.danger : Theme.colors.text
                    }
                    Label {
                        role: TextRole.Body
                        anchors.verticalCenter: parent.verticalCenter
                        text: action.modelData.label
                        color: action.modelData.danger ? Theme.colors.danger : Theme.colors.text
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: action.hovered ? Theme.colors.controlHover : Theme.colors.control
                }
                onClicked: bar.actions.bar_chosen(modelData.action)
            }
        }
    }
}
