import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers

// A composer button drawn by one of its marks, which plays once on each click: attach, stickers, voice.
ChatButton {
    id: button
    required property string mark
    // The mark's object name, for the views' tests.
    property string markName: objectName + "-mark"
    signal activated()
    onClicked: {
        drawn.play()
        button.activated()
    }

    Mark {
        id: drawn
        objectName: button.markName
        anchors.centerIn: parent
        name: button.mark
        color: Theme.colors.textMuted
    }
}
