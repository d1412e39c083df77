import QtQuick
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers
import Wemb.Shell.Sidebar
import Wemb.Shell.Home

// The home page: the stories strip, the friends online now, the friend requests and every friend with
// their direct chat; only the failure when the account's data did not open.
Item {
    id: page
    objectName: "home"
    required property HomeState home
    readonly property homePlan view: home.view
    readonly property real column: Math.min(820, width - 48)

    Component { id: friendMenu; FriendMenu {} }

    Column {
        objectName: "home-failure"
        visible: page.view.failed
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 48)
        spacing: 8
        Label {
            role: TextRole.Headline
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.tr("Не удалось открыть данные")
            wrapMode: Text.Wrap
        }
        Label {
            role: TextRole.Note
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.view.failure
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "home-list"
        visible: !page.view.failed
        anchors.fill: parent
        topMargin: 24
        bottomMargin: 24
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        model: page.home.friends
        currentIndex: -1
        Controls.ScrollBar.vertical: Scroller {}
        // The page opens at its top, also when the rows arrive after it; once the user has scrolled,
        // it stays where they left it. Later, not at once: a change of the count or of the header's
        // height comes while the list is still making its rows, and placing it then would make a row
        // again before the one under way is complete.
        property bool moved: false
        // The very top, above the header and its margin (placing at the first row would stop short of
        // the margin and cut the top of the stories).
        function toTop() {
            if (!moved)
                contentY = originY - topMargin
        }
        onMovementStarted: moved = true
        onCountChanged: Qt.callLater(toTop)
        onOriginYChanged: Qt.callLater(toTop)
        Component.onCompleted: Qt.callLater(toTop)

        header: Item {
            width: list.width
            height: top.height
            // The list keeps its first row in place when the part above it grows (the stories come,
            // the font loads), which would scroll the top out of sight.
            onHeightChanged: Qt.callLater(list.toTop)
            Column {
                id: top
                x: (parent.width - width) / 2
                width: page.column
                spacing: 0

                // --- Stories ---
                Column {
                    visible: page.view.stories
                    width: parent.width
                    bottomPadding: 20
                    spacing: 8
                    Label {
                        objectName: "stories-heading"
                        text: I18n.tr("Истории")
                        role: TextRole.Heading
                    }
                    ListView {
                        objectName: "stories-strip"
                        width: parent.width
                        height: 84
                        orientation: ListView.Horizontal
                        spacing: 4
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: page.home.stories
                        delegate: StoryTile {
                            home: page.home
                            onClicked: page.home.open_story(index)
                        }
                    }
                }

                // --- Title, summary and the people online ---
                Label {
                    objectName: "home-title"
                    role: TextRole.Display
                    text: I18n.tr("Друзья")
                    // The one page title in this size that is set bolder than Display.
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "home-summary"
                    role: TextRole.Note
                    topPadding: 2
                    bottomPadding: 16
                    text: page.view.summary
                }
                // Made as they scroll into view: a server may say that any number are online.
                ListView {
                    objectName: "online-strip"
                    visible: page.view.online
                    width: parent.width
                    // The tiles and the gap under them.
                    height: 80 + 16
                    orientation: ListView.Horizontal
                    spacing: 4
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.home.online
                    delegate: OnlineTile {
                        home: page.home
                        onClicked: page.home.open_person(key)
                    }
                }

                // --- Requests ---
                Column {
                    visible: page.view.incoming
                    width: parent.width
                    spacing: 6
                    Label {
                        objectName: "requests-in"
                        leftPadding: 12
                        text: page.view.incomingHeading
                        role: TextRole.Heading
                    }
                    Card {
                        width: parent.width
                        // capped: kRequestRows, the requests the page lists
                        Repeater {
                            model: page.home.incoming
                            delegate: RequestRow { home: page.home; width: page.column }
                        }
                    }
                    Label {
                        objectName: "requests-note"
                        width: parent.width
                        leftPadding: 12
                        rightPadding: 12
                        bottomPadding: 10
                        text: I18n.tr("Принимая заявку, вы разрешаете совместные отметки. Разрешение можно отключить в профиле на телефоне.")
                        role: TextRole.Small
                        wrapMode: Text.Wrap
                    }
                }
                Column {
                    visible: page.view.outgoing
                    width: parent.width
                    bottomPadding: 10
                    spacing: 6
                    Label {
                        objectName: "requests-out"
                        leftPadding: 12
                        text: page.view.outgoingHeading
                        role: TextRole.Heading
                    }
                    Card {
                        width: parent.width
                        // capped: kRequestRows, the requests the page lists
                        Repeater {
                            model: page.home.outgoing
                            delegate: RequestRow { home: page.home; width: page.column }
                        }
                    }
                }
                Item {
                    objectName: "requests-margin"
                    visible: page.view.requestsMargin
                    width: 1
                    height: 12
                }

                // --- The friends heading ---
                Item {
                    width: parent.width
                    height: Theme.rem(2.5)
                    Label {
                        objectName: "friends-heading"
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.view.friendsHeading
                        role: TextRole.Heading
                    }
                    PushButton {
                        objectName: "add-friend"
                        visible: page.view.addFriend
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        implicitHeight: Theme.rem(2)
                        text: I18n.tr("Добавить друга")
                        leftPadding: 34
                        onClicked: page.home.ask_add_friend()
                        Icon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "user-plus"
                            size: 16
                            color: Theme.colors.text
                        }
                    }
                }

                // --- The empty state ---
                Column {
                    objectName: "friends-empty"
                    visible: page.view.emptyState
                    width: parent.width
                    topPadding: 24
                    spacing: 10
                    SceneSpot {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "friends"
                        size: 140
                        key: 3
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: I18n.tr("Первый друг — начало истории")
                        role: TextRole.Title
                    }
                    Label {
                        role: TextRole.Note
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: page.view.emptyText
                    }
                }
                Item { width: 1; height: 4 }
            }
        }

        // The friend list is one card behind its rows, which are all as tall: the first and last round
        // its corners.
        Rectangle {
            parent: list.contentItem
            z: -1
            x: (list.width - width) / 2
            y: list.headerItem ? list.headerItem.y + list.headerItem.height : 0
            width: page.column
            height: list.count * 56
            radius: 16
            color: Theme.colors.tint
        }

        delegate: FriendRow {
            required property var model
            required property int index
            x: (list.width - width) / 2
            width: page.column
            home: page.home
            key: model.key
            face: model.face
            name: model.name
            subtitle: model.subtitle
            online: model.online
            clickable: model.clickable
            photo: model.photo
            last: index === list.count - 1
            onClicked: page.home.open_person(key)
            onMenuAsked: (item) => {
                const entries = page.home.friend_menu(key)
                if (entries.length === 0)
                    return
                const menu = friendMenu.createObject(page, { home: page.home, key: key, entries: entries })
                menu.openAt(item, 0, item.height)
            }
        }
    }
}
