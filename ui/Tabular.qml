import QtQuick
import Wemb.Ui

// A text whose digits keep one width (counters, clocks, sizes), in the kit's text colour and size unless
// told otherwise.
TabularText {
    color: Theme.colors.text
    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.rem(0.875) })
}
