import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// An album's photos as a grid of rows 2 px apart, 360 px wide (less when the bubble is narrower), the
// rows' tiles sharing their width; the whole grid clipped to rounded corners.
Item {
    id: grid
    required property CardsView cards
    required property var plan
    property real most: 360
    implicitWidth: Math.min(360, most)
    implicitHeight: rows.implicitHeight
    // What a tile shows for the moment between a shorter plan and the removal of its tile.
    readonly property var gone: ({ key: "", width: 0, height: 0, state: 0, label: "", retry: "" })

    Item {
        anchors.fill: parent
        Column {
            id: rows
            width: grid.width
            spacing: 2
            // Counted models: the plan is new at every change of the store or the hover, and a list
            // model would make the tiles again each time, dropping a press under way.
            Repeater {
                model: grid.plan.rows.length
                Row {
                    id: line
                    required property int index
                    readonly property var tiles: grid.plan.rows[index] ?? []
                    spacing: 2
                    width: grid.width
                    Repeater {
                        model: line.tiles.length
                        PhotoBox {
                            required property int index
                            // Only the grid's corner tiles are rounded (the software renderer clips square).
                            corner: (line.index === 0 || line.index === grid.plan.rows.length - 1)
                                    && (index === 0 || index === line.tiles.length - 1)
                            cards: grid.cards
                            plan: line.tiles[index] ?? grid.gone
                            tile: true
                            width: (line.width - line.spacing * (line.tiles.length - 1)) / line.tiles.length
                            height: plan.height
                        }
                    }
                }
            }
        }
    }
}
