import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's check box: an accent square with a check mark when checked, an outlined one otherwise; the
// label, if any, beside it. Tab reaches it and rings it; Space or Enter ticks it.
CheckBox {
    id: box
    spacing: 8
    padding: 0
    focusPolicy: Qt.TabFocus
    Keys.onPressed: (event) => {
        if (Input.plainEnter(event.key, event.modifiers)) {
            event.accepted = true
            box.toggle()
            box.toggled()
        }
    }
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    indicator: Rectangle {
        x: box.leftPadding
        y: (box.height - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 5
        opacity: box.enabled ? 1 : 0.4
        color: box.checked ? Theme.colors.accent : "transparent"
        border.width: box.checked ? 0 : 1.5
        border.color: box.hovered ? Theme.colors.textSecondary : Theme.colors.lineStrong
        FocusRing {
            shown: box.visualFocus
            corner: 5
        }
        Icon {
            anchors.centerIn: parent
            visible: box.checked
            name: "check"
            size: 14
            color: Theme.colors.onAccent
        }
    }
    contentItem: Text {
        leftPadding: box.text !== "" ? box.indicator.width + box.spacing : box.indicator.width
        text: box.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        color: Theme.colors.text
        font: box.font
    }
}
