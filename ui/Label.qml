import QtQuick
import Wemb.Ui

// The kit's text: plain text in the size, weight and colour of its TextRole.
Text {
    property int role: TextRole.Body
    textFormat: Text.PlainText
    color: Theme.textColor(role)
    font.family: Theme.fontFamily
    font.pixelSize: Theme.textSize(role)
    font.weight: ThemeState.textWeight(role)
}
