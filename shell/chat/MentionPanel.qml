import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Composer
import Wemb.Shell.Chat

// The people and roles for the "@" being typed; a click, or Enter or Tab on the highlighted row (the arrow
// keys move it), puts the mention in.
Rectangle {
    id: panel
    objectName: "mention-panel"
    required property Shell shell
    required property ComposerStripsState view
    readonly property ChatState columnView: ChatViews.of(shell)
    readonly property var rows: view.mentions(view.revision)
    visible: rows.length > 0
    height: visible ? list.implicitHeight + 8 : 0
    radius: 12
    color: Theme.colors.popover
    border.width: 1
    border.color: Theme.colors.edge

    Column {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
        spacing: 2
        // By count, so that a repaint with the same rows keeps the rows (and a click under way) in place.
        // capped: kMentionList, the candidates an answer gives (a community's fewer)
        Repeater {
            model: panel.rows.length
            Rectangle {
                id: row
                required property int index
                readonly property var modelData: panel.rows[index]
                objectName: modelData.key
                width: list.width
                height: 40
                radius: 8
                color: modelData.highlighted ? Theme.colors.controlHover : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.selected: modelData.highlighted

                Item {
                    id: picture
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    Rectangle {
                        visible: row.modelData.role
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        radius: 6
                        color: { Theme.light; return row.modelData.dot }
                    }
                    Avatar {
                        visible: !row.modelData.role
                        size: 28
                        name: row.modelData.name
                        personIndex: row.modelData.face
                        picture: panel.columnView.person(row.modelData.account, panel.columnView.revision)
                    }
                }
                Label {
                    id: name
                    role: TextRole.Body
                    anchors.left: picture.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, row.width - 56 - (second.visible ? second.implicitWidth + 10 : 0))
                    text: row.modelData.name
                    elide: Text.ElideRight
                }
                Label {
                    id: second
                    role: TextRole.Caption
                    visible: row.modelData.second !== ""
                    anchors.left: name.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.second
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: ComposerOf.of(panel.shell).highlight_mention(row.index)
                    onClicked: ComposerOf.of(panel.shell).pick_mention(row.index)
                }
            }
        }
    }
}
