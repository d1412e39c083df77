import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// One index of the timeline: the day separator, the unread divider and the content (a bubble, a service
// line or a call record), at most 880 px wide and centred. A new or pending row fades in while it
// rises 10 px into place.
Item {
    id: row
    required property int index
    required property string key
    required property TimelineView view
    readonly property var plan: view.row(index, view.revision)
    // A row the list has put away answers to no key until it is taken again.
    property bool pooled: false
    // How far the entrance has come.
    property real progress: 1
    objectName: pooled ? "" : key
    height: plan.isEmpty ? 0 : column.height

    Column {
        id: column
        visible: !row.plan.isEmpty
        width: Math.min(row.width, 880)
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: row.plan.top
        y: (1 - row.progress) * 10
        opacity: row.progress

        // Few rows have a separator or the divider: theirs alone are made, and a row the list hands
        // on keeps them hidden rather than unmade.
        ShownLoader {
            id: day
            width: column.width
            wanted: row.plan.day !== ""
            visible: day.wanted
            sourceComponent: DaySeparator {
                objectName: day.wanted ? "day-separator" : ""
                title: row.plan.day
            }
        }
        ShownLoader {
            id: divider
            width: column.width
            wanted: row.plan.unread
            visible: divider.wanted
            sourceComponent: UnreadDivider { objectName: divider.wanted ? "unread-divider" : "" }
        }
        // A row out of the list (removed, or put away for the list to reuse) has no message of its own:
        // it keeps what it made, so that the next message it is given fills a made bubble instead of
        // making one anew. The values read the index itself: they may be read before `when` is.
        Loader {
            id: content
            width: column.width
        }
        Binding {
            target: content
            property: "active"
            when: row.index >= 0 && !row.pooled
            value: row.index < 0 || row.pooled ? content.active : !row.plan.isEmpty
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: content
            property: "sourceComponent"
            when: row.index >= 0 && !row.pooled
            value: row.index < 0 || row.pooled ? content.sourceComponent
                                 : row.plan.isBubble ? bubble : row.plan.isCall ? call : service
            restoreMode: Binding.RestoreNone
        }
    }

    NumberAnimation {
        id: rise
        target: row
        property: "progress"
        to: 1
        easing.type: Easing.OutQuint
    }
    // The list keeps rows that scroll away and hands them the rows that come into view: a row taken
    // again starts as a made one would, and a row put away lets its hover go.
    Component.onCompleted: enter()
    ListView.onReused: {
        pooled = false
        enter()
    }
    ListView.onPooled: {
        pooled = true
        rise.stop()
        row.progress = 1
        if (content.item && content.item.leave)
            content.item.leave()
    }
    function enter() {
        rise.stop()
        row.progress = 1
        if (!row.plan.enter)
            return
        // The entrance goes on where it was when the row is drawn again within its 220 ms.
        const spent = row.view.entered_for(row.plan.enterKey)
        const length = Motion.duration(220)
        if (spent >= length)
            return
        row.progress = spent / 220
        rise.duration = length - spent
        rise.start()
    }

    Component {
        id: bubble
        Bubble { view: row.view; index: row.index }
    }
    Component {
        id: service
        ServiceLine { text: row.plan.line }
    }
    Component {
        id: call
        CallRecord { view: row.view; index: row.index; plan: row.plan }
    }
}
