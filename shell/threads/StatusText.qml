import QtQuick
import Wemb.Ui

// A side column's status or empty-state line: centred, small and muted, with 16 px around it.
Label {
    role: TextRole.Detail
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    padding: 16
}
