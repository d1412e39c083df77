import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Chat

// What the next send replies to, quotes or edits, with its cancel button.
Item {
    id: strip
    objectName: "composing-strip"
    required property ComposerStripsState view
    readonly property var plan: view.composing(view.revision)
    visible: plan.shown
    height: visible ? 24 + 8 : 0

    Text {
        id: title
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.top: parent.top
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: strip.plan.title
        textFormat: Text.PlainText
        color: Theme.colors.accent
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    Text {
        objectName: "composing-preview"
        anchors.left: title.right
        anchors.leftMargin: 8
        anchors.right: cancel.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: strip.plan.preview
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: Theme.colors.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    ChatButton {
        id: cancel
        objectName: "composing-cancel"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.top: parent.top
        size: 24
        corner: 6
        label: I18n.tr("Отменить")
        icon: "x"
        iconSize: 16
        onClicked: strip.view.cancel_composing()
    }
}
