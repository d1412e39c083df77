import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// One friend: the face with the online dot, the name and the muted line, the menu button. A row with
// a chat or a user id opens it on a click. A screenful of rows is made at once, so the row's one hover
// and one tap serve the menu button too, and the button's hover circle and hint are made on its first
// hover.
Rectangle {
    id: row
    property HomeState home
    // The key as C++ spells it, whole above 2^53; the face colour by its index.
    property string key
    property int face: -1
    property string name
    property string subtitle
    property bool online: false
    property bool clickable: false
    property string photo
    property bool last: false
    signal clicked()
    signal menuAsked(Item item)
    objectName: "friend-" + key
    height: 56
    radius: 16
    color: row.clickable && hover.hovered ? Theme.colors.tintStrong : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: name

    function overMenu(point) {
        return point.x >= menu.x && point.x < menu.x + menu.width && point.y >= menu.y
                && point.y < menu.y + menu.height
    }
    readonly property bool menuHovered: hover.hovered && overMenu(hover.point.position)

    HoverHandler {
        id: hover
        cursorShape: row.clickable || row.menuHovered ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    // The click area stops at the menu button, whose taps are its own.
    TapHandler {
        onTapped: (point) => {
            if (row.overMenu(point.position))
                row.menuAsked(menu)
            else if (row.clickable && point.position.x < menu.x)
                row.clicked()
        }
    }

    Avatar {
        id: face
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 36
        name: row.name
        personIndex: row.face
        picture: { row.home.revision; return row.home.picture(row.photo) }
        online: row.online
    }

    // The name and the line under it, centred as one block.
    LineText {
        id: title
        role: TextRole.Name
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: menu.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: line.visible ? -(line.height + 1) / 2 : 0
        text: row.name
        color: Theme.textColor(TextRole.Name)
    }
    LineText {
        id: line
        role: TextRole.Small
        anchors.left: title.left
        anchors.right: title.right
        anchors.top: title.bottom
        anchors.topMargin: 1
        visible: row.subtitle !== ""
        text: row.subtitle
        color: row.online ? Theme.colors.success : Theme.colors.textMuted
    }

    // The menu button; its hover circle and hint are made on its first hover, under its icon.
    ShownLoader {
        id: menu
        objectName: "friend-menu-" + row.key
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Ещё")
        // Not `menu.active ||`: the loader turning active inside this binding would set off a loop.
        wanted: row.menuHovered
        sourceComponent: Rectangle {
            z: -1
            radius: 16
            color: row.menuHovered ? Theme.colors.controlHover : "transparent"
            Hint { text: I18n.tr("Ещё") }
        }
        Icon { anchors.centerIn: parent; name: "ellipsis-vertical"; size: 18; color: Theme.colors.textSecondary }
    }

    Rectangle {
        visible: !row.last
        anchors.left: parent.left
        anchors.leftMargin: 60
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.colors.line
    }
}
