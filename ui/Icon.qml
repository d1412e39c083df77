import QtQuick
import Wemb.Ui

// An icon of the asset source ("icons/" + name + ".svg") drawn in one colour.
Picture {
    property string name
    property real size: 16
    property color color: Theme.colors.text
    width: size
    height: size
    source: name ? "icons/" + name + ".svg" : ""
    tint: color
    fill: Picture.Contain
}
