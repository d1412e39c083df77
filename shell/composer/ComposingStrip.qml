import QtQuick
import Wemb.Ui
import Wemb.Shell

// What the next send replies to, quotes or edits (a ComposingPlan), with its cancel button; `prefix`
// names the strip and its parts.
Item {
    id: strip
    required property var plan
    property string prefix: "composing"
    signal cancelled()
    objectName: prefix + "-strip"
    visible: plan.shown
    height: visible ? 24 + 8 : 0

    Label {
        id: title
        role: TextRole.Label
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.top: parent.top
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: strip.plan.title
        color: Theme.colors.accent
    }
    Label {
        objectName: strip.prefix + "-preview"
        role: TextRole.Detail
        anchors.left: title.right
        anchors.leftMargin: 8
        anchors.right: cancel.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: strip.plan.preview
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    ChatButton {
        id: cancel
        objectName: strip.prefix + "-cancel"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.top: parent.top
        size: 24
        corner: 6
        label: I18n.tr("Отменить")
        iconName: "x"
        iconSize: 16
        onClicked: strip.cancelled()
    }
}
