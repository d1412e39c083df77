import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// What to show in a call: the capture quality, whether viewers see the program's own windows, and the
// screens and windows the call's back-end offered. A source row shares it and closes the dialog.
Dialog {
    id: dialog
    property ScreenPicker picker: null
    readonly property var plan: picker ? picker.plan : null
    width: Theme.rem(27.5)

    component Caption: Label {
        role: TextRole.Caption
    }
    component Chips: Row {
        id: chips
        property var chips: []
        spacing: 8
        // fixed: the picker's choices
        Repeater {
            model: chips.chips
            delegate: OptionChip {
                id: chip
                required property var modelData
                objectName: modelData.id
                label: modelData.label
                selected: modelData.enabled
                opacity: modelData.enabled ? 1 : 0.45
                Accessible.name: modelData.accessible
                onClicked: if (modelData.enabled) dialog.picker.chip(modelData.press)
                Hint { text: chip.modelData.hint }
            }
        }
    }
    component SourceRow: Rectangle {
        id: source
        required property var modelData
        objectName: modelData.id
        width: parent ? parent.width : 0
        height: Theme.rem(2.5)
        radius: 10
        color: hover.hovered ? Theme.colors.tint : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: modelData.label
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: dialog.picker.choose(source.modelData.window, source.modelData.index) }
        Row {
            x: 8
            width: parent.width - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Icon { anchors.verticalCenter: parent.verticalCenter; name: source.modelData.icon; size: 16; color: Theme.colors.textSecondary }
            Label {
                role: TextRole.Body
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 26
                text: source.modelData.title
                elide: Text.ElideRight
            }
        }
    }

    contentItem: Column {
        objectName: "share-picker"
        spacing: 0

        Label {
            role: TextRole.Title
            bottomPadding: 6
            text: I18n.tr("Показать экран")
        }

        Column {
            width: parent.width
            spacing: 8
            bottomPadding: 8

            Caption { topPadding: 8; text: I18n.tr("Разрешение") }
            Chips { chips: dialog.plan ? dialog.plan.heights : [] }
            Caption { text: I18n.tr("Частота кадров") }
            Chips { chips: dialog.plan ? dialog.plan.rates : [] }
            Caption {
                width: parent.width
                wrapMode: Text.Wrap
                text: I18n.tr("1080p, исходное качество и 60 кадров/с пока недоступны.")
            }
            Item {
                width: parent.width
                height: Math.max(selfColumn.implicitHeight, selfSwitch.visible ? selfSwitch.implicitHeight : 0) + 4
                Column {
                    id: selfColumn
                    y: 4
                    anchors.left: parent.left
                    anchors.right: selfSwitch.visible ? selfSwitch.left : parent.right
                    anchors.rightMargin: selfSwitch.visible ? 12 : 0
                    Label {
                        role: TextRole.Body
                        text: I18n.tr("Показывать Wemb")
                    }
                    Caption {
                        objectName: "share-self-text"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: dialog.plan ? dialog.plan.selfText : ""
                    }
                }
                Toggle {
                    id: selfSwitch
                    objectName: "share-self"
                    visible: dialog.plan !== null && dialog.plan.switchShown
                    anchors.right: parent.right
                    anchors.verticalCenter: selfColumn.verticalCenter
                    checked: dialog.plan !== null && dialog.plan.shareSelf
                    Accessible.name: I18n.tr("Показывать Wemb")
                    onToggled: dialog.picker.set_share_self(checked)
                }
            }
        }

        Flickable {
            objectName: "share-sources"
            width: parent.width
            height: Math.min(420, sources.implicitHeight)
            contentHeight: sources.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Scroller {}
            Column {
                id: sources
                width: parent.width
                spacing: 2
                Caption { topPadding: 8; text: I18n.tr("Экраны") }
                // fixed: the screens of this machine
                Repeater {
                    model: dialog.plan ? dialog.plan.screens : []
                    delegate: SourceRow {}
                }
                Caption {
                    objectName: "share-windows-heading"
                    visible: dialog.plan !== null && dialog.plan.windows.length > 0
                    topPadding: 8
                    text: I18n.tr("Окна")
                }
                // fixed: the windows open on this machine
                Repeater {
                    model: dialog.plan ? dialog.plan.windows : []
                    delegate: SourceRow {}
                }
            }
        }
    }
}
