import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// The open chat's timeline, newest at the bottom: one row per index of the store's timeline model (its
// key "row-<message id>", or "row-<queue key>" for a message on its way). Each row draws its plan.
ListView {
    id: list
    objectName: "timeline"
    required property Shell shell
    readonly property TimelineView view: Timelines.of(shell)
    model: shell.store.timeline
    clip: true
    topMargin: 12
    bottomMargin: 12
    // Rows hold no state of their own beyond their entrance: the list reuses them as it scrolls.
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    // No current row: the list would keep that row made wherever it lies and slide an unseen highlight
    // after it at 400 px a second, a frame each for as long as the distance lasts, once rows went at the top.
    currentIndex: -1

    delegate: TimelineRow {
        view: list.view
        width: ListView.view.width
    }

    // The surface the list lies on, again under its rows and moving with them. A scroll then marks the
    // whole list as one rectangle to draw, where the software renderer otherwise reckons with a region of
    // every row's parts, old places and new, for each part it draws.
    Rectangle {
        z: -1
        x: 0
        y: list.originY - list.topMargin - list.height
        width: list.width
        height: list.contentHeight + list.topMargin + list.bottomMargin + 2 * list.height
        color: Theme.colors.surface
    }

    // A reset makes its rows from the top of the list; a list that follows its end would make those only
    // to leave them at once. So it makes one row (the least from which it can reckon where the end
    // lies), and the count that the reset changes takes it to the end, where it makes the rows in view.
    property bool resetAtEnd: false
    displayMarginEnd: resetAtEnd || insertAtEnd ? topMargin + 1 - height : 0
    // So does a long run inserted into a list that follows its end: the list would make the rows below
    // where it stands, only to leave them for the end a turn later. With no margin past its rows and no
    // cache it makes none of them there; once it has taken the run in, it goes to the end.
    property bool insertAtEnd: false
    property int keptBuffer: 0
    Connections {
        target: list.model
        function onModelAboutToBeReset() {
            list.resetAtEnd = list.view.following()
            list.placedRow = -1
        }
        function onRowsAboutToBeInserted(parent, first, last) {
            if (last - first >= 64 && !list.insertAtEnd && list.view.following()) {
                list.keptBuffer = list.cacheBuffer
                list.cacheBuffer = 0
                list.insertAtEnd = true
            }
        }
        // The placed row stays the same message while rows come and go before it.
        function onRowsInserted(parent, first, last) {
            if (list.placedRow >= first)
                list.placedRow += last - first + 1
            // A placement that stands at the end follows the newer messages there.
            else if (list.view.following())
                list.placedRow = -1
        }
        // A sliding window takes its oldest rows as it brings new ones, which leaves the count as it was:
        // a list that follows goes on to its end all the same.
        function onRowsRemoved(parent, first, last) {
            if (list.placedRow > last)
                list.placedRow -= last - first + 1
            else if (list.placedRow >= first)
                list.placedRow = -1
            if (list.placedRow < 0)
                Qt.callLater(list.follow)
        }
    }
    function endInsert() {
        if (!insertAtEnd)
            return
        insertAtEnd = false
        cacheBuffer = keptBuffer
    }
    Connections {
        target: list.shell.store
        function onTo_end() { list.toEnd() }
        function onReveal_row(row) { list.place(row, ListView.Contain) }
        function onRow_to_top(row) { list.place(row, ListView.Beginning) }
    }
    // A list made after the store placed the chat (its history came first) stands where it was placed.
    Component.onCompleted: {
        const row = list.view.placed_row()
        if (row >= 0)
            list.place(row, ListView.Beginning)
        else
            Qt.callLater(list.follow)
    }
    onCountChanged: {
        if (resetAtEnd) {
            resetAtEnd = false
            toEnd()
        }
        if (insertAtEnd)
            Qt.callLater(list.insertedAtEnd)
        else
            Qt.callLater(list.follow)
    }
    // The list goes to the end before its margin and cache come back: where it stood, they would make a
    // view of rows there only to leave them at once for the end.
    function insertedAtEnd() {
        if (insertAtEnd && list.view.following())
            positionViewAtEnd()
        endInsert()
        follow()
    }
    // A row placed in view. The list reckons where a row and its end lie from estimated heights of the
    // rows it has not made yet, and rows settle in their first frames: until something else moves the
    // list (the user, the end, another placement), the row is placed again as the list's content or
    // size changes, in the same frame. Where the rows from there do not fill the view, that stands at
    // the end, which the store takes for following.
    property int placedRow: -1
    property int placedMode: ListView.Beginning
    function place(row, mode) {
        endInsert()
        placedRow = row
        placedMode = mode
        placeAgain()
        // A placement that leaves the list where it stood (rows that all fit) moves nothing: the store
        // learns where it stands all the same, or a list at its end would not follow it.
        report()
    }
    function placeAgain() {
        // The list's own move makes rows, which changes its content: the move itself goes on from there.
        if (placedRow < 0 || ownMove)
            return
        if (placedRow >= count) {
            placedRow = -1
            return
        }
        ownMove = true
        ownMoved = false
        positionViewAtIndex(placedRow, placedMode)
        // The first reckons the end before it makes the rows there; the second from the rows made.
        positionViewAtIndex(placedRow, placedMode)
        ownMove = false
        if (ownMoved)
            report()
    }
    onOriginYChanged: placeAgain()
    onMovementStarted: placedRow = -1
    // A picture that arrives makes its row taller: a list that follows its end stays there.
    onContentHeightChanged: {
        placeAgain()
        Qt.callLater(list.follow)
    }
    // So does a list that a strip under it, the room for the floating buttons or a new window size made
    // shorter, in the frame of its new height: a later step would draw the rows there once more.
    onHeightChanged: {
        placeAgain()
        list.follow()
    }
    onBottomMarginChanged: {
        placeAgain()
        Qt.callLater(list.follow)
    }
    // An empty list stands at its end: the margins' first placement of a chat opened before its history
    // came is no scroll away, so the history follows to its newest message when it comes.
    onContentYChanged: {
        if (ownMove) {
            ownMoved = true
        } else {
            placedRow = -1
            report()
        }
    }
    function report() {
        const first = indexAt(width / 2, contentY + topMargin)
        // No row where the list stands: the view is making its rows again (a reset takes it through its
        // top), which is no scroll of the user's; a list that follows goes back to its end after.
        if (first < 0 && count > 0) {
            Qt.callLater(list.follow)
            return
        }
        list.shell.store.scrolled(first, count > 0 && !atYEnd)
    }
    // How far the list stands from its end, for what floats over its bottom.
    readonly property real fromEnd: Math.max(0, originY + contentHeight + bottomMargin - height - contentY)

    // The list's own moves (to its end, to a placed row) report once, where they end, or the store would
    // take the list for scrolled away and back again (and every row would be planned anew twice).
    property bool ownMove: false
    property bool ownMoved: false
    // The list's own placement at its end stops short of the bottom margin, which would count as
    // scrolled away: the rest of the way.
    function toEnd() {
        // A run inserted at the end goes there once the list has taken it in.
        if (insertAtEnd)
            return
        placedRow = -1
        ownMove = true
        ownMoved = false
        positionViewAtEnd()
        const end = originY + contentHeight + bottomMargin - height
        if (contentY < end)
            contentY = end
        ownMove = false
        if (ownMoved)
            report()
    }
    // Asked for before a scroll that the same events carried: only a list still following goes on. A
    // placement not yet moved from holds the list where it stands, at the end where its rows fit.
    function follow() {
        if (placedRow >= 0)
            placeAgain()
        else if (list.view.following())
            list.toEnd()
    }
}
