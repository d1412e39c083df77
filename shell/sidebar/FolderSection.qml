import QtQuick
import Wemb.Ui

// The heading line of a dialog section.
Label {
    role: TextRole.Heading
    color: Theme.colors.textSecondary
}
