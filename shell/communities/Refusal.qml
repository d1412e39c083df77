import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The failure of a community form's last save; takes no room while there is none.
Label {
    required property string refusal
    visible: refusal !== ""
    role: TextRole.Error
    Layout.fillWidth: true
    text: refusal
    wrapMode: Text.Wrap
}
