import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls
import Wemb.Shell.Sidebar

// One row of a community's section list: a category with its chevron (a click folds it), or a channel
// with its kind icon, its name, the mention badge and a voice channel's occupancy. A right click asks for
// its menu; one who may manage the channels drags a row onto another to move it there. The list is one
// stop of Tab's round: Up and Down walk its rows, Enter or Space acts as a click, the menu key asks for
// the menu.
Pressable {
    id: row
    property SidebarState owner
    // The model's roles.
    required property bool category
    // The id as C++ spells it: whole above 2^53.
    required property string section
    required property string key
    required property string name
    required property string icon
    required label
    required property bool open
    required property bool unread
    required property bool voice
    required property string mentions
    required property string occupancy
    property bool movable: false
    objectName: key
    readonly property real rowHeight: category ? Theme.rem(2) : Theme.rem(2.125)
    implicitHeight: rowHeight + people.height
    // The people rows below a voice channel take their own presses.
    containmentMask: Item { width: row.width; height: row.rowHeight }
    menus: true
    current: row.open
    arrowScope: ListView.view
    onClicked: {
        if (row.category)
            row.owner.toggle_category(row.section)
        else if (row.voice)
            row.owner.enter_voice(row.section)
        else
            row.owner.open_section(row.section)
    }

    Rectangle {
        width: parent.width
        height: row.rowHeight
        visible: !row.category
        radius: 8
        color: row.open || drop.containsDrag ? Theme.colors.tintStrong : row.hovered ? Theme.colors.tint : "transparent"
    }
    // A voice channel takes a person dragged from another one.
    DropArea {
        id: drop
        width: parent.width
        height: row.rowHeight
        enabled: row.voice
        keys: ["DraggedPerson"]
        onDropped: people.views.drop(row.section)
    }
    VoicePeople {
        id: people
        y: row.rowHeight
        width: parent.width
        shell: row.voice ? row.owner : null
        channel: row.section
    }

    // What a drag carries: it follows the pointer and is dropped where the drag ends.
    Item {
        id: carrier
        readonly property string section: row.section
        x: moving.centroid.position.x
        y: moving.centroid.position.y
        Drag.active: moving.active
        Drag.keys: ["wemb-section"]
    }
    DragHandler {
        id: moving
        enabled: row.movable
        target: null
        yAxis.enabled: true
        xAxis.enabled: false
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: if (!active) carrier.Drag.drop()
    }
    DropArea {
        id: landing
        anchors.fill: parent
        keys: ["wemb-section"]
        readonly property bool below: drag.y > height / 2
        onDropped: (drop) => {
            if (drop.source && drop.source.section !== row.section)
                row.owner.drop_section(drop.source.section, row.section, drop.y > height / 2)
        }
    }
    // Where a dragged row would land: a line above or below this one.
    Rectangle {
        visible: landing.containsDrag && landing.drag.source !== carrier
        x: 4
        width: parent.width - 8
        height: 2
        radius: 1
        y: landing.below ? parent.height - 1 : -1
        color: Theme.colors.accent
    }
    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        height: row.rowHeight
        anchors.leftMargin: row.category ? 6 : 10
        anchors.rightMargin: 8
        spacing: row.category ? 4 : 8
        Icon {
            name: row.icon
            size: row.category ? 12 : 16
            color: Theme.colors.textMuted
        }
        EmojiText {
            id: title
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredHeight: implicitHeight
            elide: true
            source: row.name
            color: row.category || (row.voice && !row.open && !row.unread) ? Theme.colors.textMuted
                 : row.open || row.unread ? Theme.colors.text : Theme.colors.textSecondary
            font: Theme.textFont(row.category ? TextRole.Tiny : row.unread ? TextRole.Name : TextRole.Body)
        }
        Rectangle {
            objectName: row.key + "-mentions"
            visible: row.mentions !== ""
            implicitWidth: Math.max(height, badge.implicitWidth + 10)
            implicitHeight: 18
            radius: height / 2
            color: Theme.colors.accent
            Label {
                id: badge
                role: TextRole.Tiny
                anchors.centerIn: parent
                text: row.mentions
                color: Theme.colors.onAccent
            }
        }
        Label {
            visible: row.occupancy !== ""
            text: row.occupancy
            role: TextRole.Small
        }
    }
}
