import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The muted note line under the fields of the community forms and dialogs: the kit's note, taking the
// whole width of its column so that a long text wraps.
Note {
    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true
}
