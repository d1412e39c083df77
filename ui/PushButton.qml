import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's push button in one of its ButtonStyles; `busy` shows its loading state. Icon and Floating
// are round icon buttons of `size` (`iconName`, and `hint` for the tooltip and accessible name);
// Floating shows `count` on a badge while it is above 0; Text is filled while `selected`. Tab reaches it
// and rings it, Enter or Space presses it; a click leaves the keyboard where it was (in the composer).
Button {
    id: button
    // A ButtonStyle; a number that names none draws as Secondary.
    property int style: ButtonStyle.Secondary
    readonly property int look: ThemeState.buttonStyle(style)
    readonly property bool round: look === ButtonStyle.Icon || look === ButtonStyle.Floating
    readonly property bool small: look === ButtonStyle.Text || look === ButtonStyle.Card
    property bool busy: false
    property bool selected: false
    property string hint
    property string iconName
    property real size: look === ButtonStyle.Floating ? 40 : 32
    property real iconSize: look === ButtonStyle.Floating ? 20 : 16
    property color iconColor: Theme.colors.textSecondary
    property color hoverColor: Theme.colors.controlHover
    property real corner: round ? size / 2 : small ? 10 : 8
    property int count: 0
    // The TextRole of its text: smaller for Text.
    property int textRole: look === ButtonStyle.Text ? TextRole.Label : TextRole.Name
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Keys.onPressed: (event) => {
        if (Input.plainEnter(event.key, event.modifiers)) {
            event.accepted = true
            button.clicked()
        }
    }

    implicitWidth: round ? size : Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                           implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: round ? size
                  : look === ButtonStyle.Text ? implicitContentHeight + topPadding + bottomPadding
                  : look === ButtonStyle.Card ? 32 : Theme.rem(2.25)
    padding: round ? 0 : look === ButtonStyle.Text ? 4 : 0
    leftPadding: round ? 0 : look === ButtonStyle.Text ? 10 : look === ButtonStyle.Card ? 12 : 14
    rightPadding: leftPadding
    font: Theme.textFont(textRole)
    Accessible.name: text !== "" ? text : hint

    contentItem: Item {
        implicitWidth: button.round ? icon.width : label.implicitWidth
        implicitHeight: button.round ? icon.height : label.implicitHeight
        Text {
            id: label
            anchors.fill: parent
            visible: !button.round
            text: button.busy ? "…" : button.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: button.font
            color: button.look === ButtonStyle.Primary ? Theme.colors.onAccent
                 : button.look === ButtonStyle.Destructive ? Theme.colors.onDanger
                 : button.look === ButtonStyle.Outline ? Theme.colors.danger
                 : button.look === ButtonStyle.Card ? Theme.colors.link
                 : button.look === ButtonStyle.Text && !button.selected ? Theme.colors.mutedText
                 : Theme.colors.text
        }
        Icon {
            id: icon
            anchors.centerIn: parent
            visible: button.round
            name: button.iconName
            size: button.iconSize
            color: button.iconColor
        }
    }
    background: Rectangle {
        radius: button.corner
        opacity: button.enabled ? 1 : 0.4
        color: button.look === ButtonStyle.Primary ? Theme.colors.accent
             : button.look === ButtonStyle.Destructive ? Theme.colors.danger
             : button.look === ButtonStyle.Outline ? "transparent"
             : button.look === ButtonStyle.Card ? Theme.colors.surface
             : button.look === ButtonStyle.Text ? (button.selected ? Theme.colors.tintStrong
                                                  : button.hovered ? Theme.colors.controlHover : "transparent")
             : button.look === ButtonStyle.Icon ? (button.hovered ? button.hoverColor : "transparent")
             : button.look === ButtonStyle.Floating ? (button.hovered ? Qt.tint(Theme.colors.surface, Theme.colors.controlHover)
                                                      : Theme.colors.surface)
             : (button.hovered ? Theme.colors.controlHover : Theme.colors.control)
        border.width: button.look === ButtonStyle.Outline || button.look === ButtonStyle.Floating ? 1 : 0
        border.color: button.look === ButtonStyle.Outline ? Theme.colors.danger : Theme.colors.edge

        FocusRing {
            shown: button.visualFocus
            corner: button.corner
        }
        // The floating look's shadows, under the fill, and its badge: made for that look only, as most
        // buttons of a view never take it.
        Loader {
            anchors.fill: parent
            z: -1
            active: button.look === ButtonStyle.Floating
            sourceComponent: Item {
                Shadow { color: Theme.colors.shadow; radius: button.corner; blur: 2; offset: Qt.point(0, 1) }
                Shadow { color: Theme.colors.shadow; radius: button.corner; blur: 16; offset: Qt.point(0, 6) }
            }
        }
        Loader {
            anchors.right: parent.right
            anchors.rightMargin: -2
            anchors.top: parent.top
            anchors.topMargin: -6
            active: button.look === ButtonStyle.Floating
            sourceComponent: Rectangle {
                objectName: button.objectName + "-badge"
                visible: button.count > 0
                height: 20
                width: Math.max(20, digits.width + 8)
                radius: 10
                color: Theme.colors.accent
                Tabular {
                    id: digits
                    anchors.centerIn: parent
                    text: button.count > 0 ? String(button.count) : ""
                    role: TextRole.Tag
                    color: Theme.colors.onAccent
                }
            }
        }
    }
    HoverHandler {
        enabled: button.enabled && button.hoverEnabled && (button.round || button.small)
        cursorShape: Qt.PointingHandCursor
    }
    Hint { text: button.hint }
}
