import QtQuick
import Wemb.Ui

// A text whose digits keep one width (counters, clocks, sizes), in the look of its TextRole.
TabularText {
    property int role: TextRole.Body
    color: Theme.textColor(role)
    font: Theme.textFont(role)
}
