import QtQuick
import Wemb.Ui

// The surface of popups and overlays: a card with a hairline edge and two soft shadows.
Rectangle {
    id: card
    radius: 12
    color: Theme.colors.popover
    border.width: 1
    border.color: Theme.colors.edge

    Shadow { color: Theme.colors.shadow; radius: card.radius; blur: 2; offset: Qt.point(0, 1) }
    Shadow { color: Theme.colors.shadow; radius: card.radius; blur: 24; offset: Qt.point(0, 8) }
}
