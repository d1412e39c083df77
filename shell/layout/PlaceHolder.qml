import QtQuick
import Wemb.Ui

// The place of a view that is not built yet: an empty area under the view's id, so that the window lays
// out as it will.
Rectangle {
    color: "transparent"
}
