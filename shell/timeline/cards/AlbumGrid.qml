import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// An album's photos as a grid of rows 2 px apart, 360 px wide (less when the bubble is narrower), the
// rows' tiles sharing their width; only the grid's corner tiles are rounded.
Item {
    id: grid
    required property CardsView cards
    required property var plan
    property real most: 360
    implicitWidth: Math.min(360, most)
    implicitHeight: plan.height
    // The tiles read once per plan: each read of the plan's list makes every tile of it anew.
    readonly property var tiles: plan.tiles
    // What a tile shows for the moment between a shorter plan and the removal of its tile.
    readonly property var gone: ({ key: "", width: 0, height: 0, state: 0, label: "", retry: "", top: 0,
                                   column: 0, across: 1, corner: false })

    // A counted model: the plan is new at every change of the store or the hover, and a list model
    // would make the tiles again each time, dropping a press under way.
    // capped: kAlbumPhotos, the photos of one bubble
    Repeater {
        model: grid.plan.count
        PhotoBox {
            required property int index
            cards: grid.cards
            plan: grid.tiles[index] ?? grid.gone
            tile: true
            // The software renderer clips square, so the corners are the tiles' own.
            corner: plan.corner
            width: (grid.width - 2 * (plan.across - 1)) / plan.across
            height: plan.height
            x: plan.column * (width + 2)
            y: plan.top
        }
    }
}
