import QtQuick
import Wemb.Ui

// The small label above a group of switches or fields.
Label {
    role: TextRole.Heading
    bottomPadding: 2
}
