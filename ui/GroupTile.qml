import Wemb.Ui

// The rounded initials tile of a group or community.
Tile {
    radius: 12
}
