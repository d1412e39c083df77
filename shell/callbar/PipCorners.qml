import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Callbar

// The four corners a picture-in-picture window can be dropped on, while one is dragged.
Column {
    id: corners
    objectName: "pip-corners"
    required property Shell shell

    Repeater {
        model: 2
        delegate: Row {
            id: line
            required property int index
            width: corners.width
            height: corners.height / 2
            Repeater {
                model: 2
                delegate: DropArea {
                    id: target
                    required property int index
                    readonly property int corner: line.index * 2 + index
                    objectName: "pip-corner-" + corner
                    width: line.width / 2
                    height: line.height
                    keys: ["PipCarried"]
                    onDropped: CallBarOf.of(corners.shell).pip_drop(corner)
                    Rectangle {
                        anchors.fill: parent
                        color: target.containsDrag ? Theme.alpha(Theme.colors.link, 0.08) : "transparent"
                    }
                }
            }
        }
    }
}
