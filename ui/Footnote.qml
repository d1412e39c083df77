import QtQuick
import Wemb.Ui

// A muted note under a section.
Label {
    role: TextRole.Caption
    leftPadding: 12
    rightPadding: 12
    wrapMode: Text.Wrap
}
