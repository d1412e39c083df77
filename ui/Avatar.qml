import Wemb.Ui

// A person's round initials tile.
Tile {
    radius: size / 2
}
