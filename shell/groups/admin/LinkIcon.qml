import QtQuick
import Wemb.Ui

// A small icon button of the link rows, with its tooltip.
HoverSurface {
    id: button
    property string icon
    property string tip
    label: tip
    implicitWidth: Theme.rem(1.75)
    implicitHeight: Theme.rem(1.75)
    TapHandler { onTapped: button.clicked() }
    Icon { anchors.centerIn: parent; name: button.icon; size: 16; color: Theme.colors.textSecondary }
    Hint { text: button.tip }
}
