import QtQuick
import Wemb.Ui

// A round 32-pixel button of the voice bar (`iconName`); an unavailable one is faded, keeps its reason
// as tooltip (`hint`) and does nothing.
PushButton {
    id: button
    property string buttonId
    property string label
    property bool usable: true
    signal chosen()
    objectName: buttonId
    style: ButtonStyle.Icon
    opacity: usable ? 1 : 0.4
    // Unavailable, it neither fills nor shows the hand while hovered; its tooltip stays.
    hoverEnabled: usable
    hoverColor: Theme.colors.tintStrong
    iconColor: usable ? Theme.colors.text : Theme.colors.faint
    Accessible.name: label
    onClicked: if (usable) chosen()
}
