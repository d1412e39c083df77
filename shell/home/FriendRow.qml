import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Home

// One friend: the face with the online dot, the name and the muted line, the menu button. A row with
// a chat or a user id opens it on a click.
Item {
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
    Accessible.role: Accessible.Button
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: row.clickable && hover.hovered ? Theme.colors.tintStrong : "transparent"
    }
    HoverHandler { id: hover; enabled: row.clickable; cursorShape: Qt.PointingHandCursor }
    // The click area stops at the menu button, whose taps are its own.
    Item {
        anchors.left: parent.left
        anchors.right: menu.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        TapHandler { enabled: row.clickable; onTapped: row.clicked() }
    }

    Item {
        id: face
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        Avatar {
            size: 36
            name: row.name
            personIndex: row.face
            picture: { row.home.revision; return row.home.picture(row.photo) }
        }
        Rectangle {
            objectName: "online-dot"
            visible: row.online
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 12
            height: 12
            radius: 6
            color: Theme.colors.success
            border.width: 2
            border.color: Theme.colors.surface
        }
    }

    Column {
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: menu.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Label {
            role: TextRole.Name
            width: parent.width
            text: row.name
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            role: TextRole.Small
            width: parent.width
            visible: row.subtitle !== ""
            text: row.subtitle
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.online ? Theme.colors.success : Theme.colors.textMuted
        }
    }

    Item {
        id: menu
        objectName: "friend-menu-" + row.key
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Ещё")
        Hint { text: I18n.tr("Ещё") }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: menuHover.hovered ? Theme.colors.controlHover : "transparent"
        }
        HoverHandler { id: menuHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: row.menuAsked(menu) }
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
