import QtQuick
import Wemb.Ui
import Wemb.Shell

// An album's photos as a grid of rows 2 px apart, 360 px wide (less when the bubble is narrower), the
// rows' tiles sharing their width; the whole grid clipped to rounded corners.
Item {
    id: grid
    required property CardsView cards
    required property var plan
    property real most: 360
    implicitWidth: Math.min(360, most)
    implicitHeight: rows.implicitHeight

    Item {
        anchors.fill: parent
        Column {
            id: rows
            width: grid.width
            spacing: 2
            Repeater {
                model: grid.plan.rows
                Row {
                    id: line
                    required property var modelData
                    spacing: 2
                    width: grid.width
                    required property int index
                    Repeater {
                        model: line.modelData
                        PhotoBox {
                            required property var modelData
                            required property int index
                            // Only the grid's corner tiles are rounded (the software renderer clips square).
                            corner: (line.index === 0 || line.index === grid.plan.rows.length - 1)
                                    && (index === 0 || index === line.modelData.length - 1)
                            cards: grid.cards
                            plan: modelData
                            tile: true
                            width: (line.width - line.spacing * (line.modelData.length - 1)) / line.modelData.length
                            height: modelData.height
                        }
                    }
                }
            }
        }
    }
}
