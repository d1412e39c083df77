import QtQuick
import Wemb.Ui

// A text whose digits keep one width (counters, clocks, sizes): each digit sits in a cell as wide as the
// widest digit of the font.
Row {
    id: tabular
    property string text
    property color color: Theme.colors.text
    property font font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.rem(0.875) })
    readonly property real cell: Theme.digitWidth(font)

    Repeater {
        model: Theme.characters(tabular.text)
        Text {
            required property string modelData
            width: Theme.isDigit(modelData) ? tabular.cell : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            textFormat: Text.PlainText
            color: tabular.color
            font: tabular.font
        }
    }
}
