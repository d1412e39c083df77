import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Messages
import Wemb.Shell.Timeline

// A call record: a pill with the call's icon, line and time, at the right for own calls. With a chat to
// call back the pill is a button. A right-button press opens the message menu, as on a bubble.
Item {
    id: record
    required property TimelineView view
    required property int index
    required property var plan
    readonly property var actions: MessageActionsOf.of(view)
    readonly property bool button: plan.callBack !== ""
    readonly property color tone: plan.danger ? Theme.colors.danger : Theme.colors.mutedText
    readonly property color fill: plan.mine ? Theme.colors.outgoingBubble : Theme.colors.incomingBubble
    implicitHeight: pill.height
    height: implicitHeight

    Rectangle {
        id: pill
        objectName: "call-record-" + record.plan.id
        x: record.plan.mine ? record.width - 16 - width : 16
        width: content.implicitWidth + 24
        height: content.implicitHeight + 16
        radius: 14
        color: record.button && hover.hovered ? Qt.tint(record.fill, Theme.alpha(Theme.colors.text, 0.06))
                                              : record.fill
        Accessible.role: record.button ? Accessible.Button : Accessible.StaticText
        Accessible.name: record.plan.callBack

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: record.plan.video ? "video" : "phone"
                size: 16
                color: record.tone
            }
            Label {
                role: TextRole.Body
                anchors.verticalCenter: parent.verticalCenter
                text: record.plan.line
                color: record.tone
            }
            Tabular {
                role: TextRole.Small
                anchors.verticalCenter: parent.verticalCenter
                text: record.plan.clock
            }
        }

        HoverHandler {
            id: hover
            enabled: record.button
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            enabled: record.button
            onTapped: record.view.call_back(record.index)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => record.openMenu(point.position.x, point.position.y)
        }
        Hint { text: record.plan.callBack }
    }

    function openMenu(px, py) {
        menus.open(record.actions.menu(record.plan.id), pill, px, py)
    }

    MenuOpener {
        id: menus
        owner: record
        properties: ({ actions: record.actions })
        menu: Component { MessageMenu {} }
    }
}
