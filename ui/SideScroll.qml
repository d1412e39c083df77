import QtQuick
import Wemb.Ui

// A row that scrolls sideways when it is wider than its place: by the wheel either way (with Shift or
// without), by dragging it, by the arrow shown at an edge with more beyond it, and to whatever the
// keyboard comes to in it.
Item {
    id: side
    default property alias content: row.data
    property alias spacing: row.spacing
    readonly property alias flickable: flick
    // The background the arrows fade in from, so that a cut item shows as going on.
    property color fadeColor: Theme.colors.surface
    implicitHeight: row.implicitHeight

    function scrollBy(dx) {
        flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX + dx))
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: row.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row { id: row }

        // A notch of the wheel moves it by 60 px, the way the wheel turns or sideways.
        WheelHandler {
            onWheel: (event) => {
                const pixels = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0
                const step = pixels ? (event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.pixelDelta.x)
                                    : (event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x) / 2
                side.scrollBy(-step)
                event.accepted = true
            }
        }
    }

    // The arrows: back at the start edge while something lies before, on at the end while more follows.
    Repeater {
        model: [false, true]
        delegate: Pressable {
            id: arrow
            required property bool modelData
            readonly property bool forward: modelData
            objectName: side.objectName + (forward ? "-on" : "-back")
            visible: forward ? flick.contentX < flick.contentWidth - flick.width - 0.5 : flick.contentX > 0.5
            x: forward ? side.width - width : 0
            width: 36
            height: side.height
            radius: 0
            label: forward ? I18n.tr("Далее") : I18n.tr("Назад")
            // The pointer's way along; the keyboard goes along the row's own items.
            activeFocusOnTab: false
            onClicked: side.scrollBy((forward ? 1 : -1) * flick.width * 0.75)
            // A Rectangle of a transparent colour (as the Pressable is) draws no gradient: the fade is its own.
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: arrow.forward ? Theme.alpha(side.fadeColor, 0) : side.fadeColor }
                    GradientStop { position: 0.5; color: side.fadeColor }
                    GradientStop { position: 1; color: arrow.forward ? side.fadeColor : Theme.alpha(side.fadeColor, 0) }
                }
            }
            Icon {
                objectName: arrow.objectName + "-chevron"
                anchors.verticalCenter: parent.verticalCenter
                x: arrow.forward ? arrow.width - width - 2 : 2
                name: arrow.forward ? "chevron-right" : "chevron-left"
                size: 16
                color: arrow.hovered ? Theme.colors.text : Theme.colors.textSecondary
            }
        }
    }
}
