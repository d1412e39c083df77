import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Communities

// The three-way choice of one right of a target: denied, as in the community, allowed. The chosen one
// is highlighted; another is clickable only while the right may be changed.
Row {
    id: choice
    required property OverrideTarget target
    required property var entry
    spacing: 2

    Repeater {
        model: [
            { value: -1, icon: "x", label: I18n.tr("запрещено") },
            { value: 0, icon: "minus", label: I18n.tr("как в сообществе") },
            { value: 1, icon: "check", label: I18n.tr("разрешено") }
        ]
        Rectangle {
            id: option
            required property var modelData
            readonly property bool current: choice.entry.state === modelData.value
            readonly property bool clickable: !current && choice.entry.editable
            objectName: "right-" + choice.entry.bit + "-" + modelData.value
            width: 28
            height: 28
            radius: 6
            color: current ? (modelData.value < 0 ? Theme.colors.danger
                              : modelData.value > 0 ? Theme.colors.success : Theme.colors.controlHover)
                 : clickable && hover.hovered ? Theme.colors.controlHover : "transparent"
            border.width: current && modelData.value === 0 ? 1 : 0
            border.color: Theme.colors.lineStrong
            opacity: current || choice.entry.editable ? 1 : 0.5
            Accessible.role: Accessible.Button
            Accessible.name: choice.entry.label + ": " + modelData.label
            HoverHandler {
                id: hover
                enabled: option.clickable
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                enabled: option.clickable
                onTapped: choice.target.choose(choice.entry.bit, option.modelData.value)
            }
            Icon {
                anchors.centerIn: parent
                name: option.modelData.icon
                size: 16
                color: !option.current ? Theme.colors.textMuted
                     : option.modelData.value === 0 ? Theme.colors.text : Theme.colors.onDanger
            }
        }
    }
}
