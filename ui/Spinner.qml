import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's busy indicator, in the theme's secondary text colour.
BusyIndicator {
    palette.dark: Theme.colors.textSecondary
}
