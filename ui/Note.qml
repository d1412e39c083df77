import QtQuick
import Wemb.Ui

// The muted explanatory note under a form field.
Label {
    role: TextRole.Caption
    wrapMode: Text.Wrap
}
