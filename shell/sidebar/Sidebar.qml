import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Qt.labs.qmlmodels
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers
import Wemb.Shell.Sidebar

// The sidebar: the search field (Ctrl+K focuses it), the friends and notes entries, the folder tabs,
// the heading and the list of chats with the archive and the found messages; the stopped-chat note at
// its foot. A community shows its header instead.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    required property Shell shell
    // The account's dock along the bottom edge, placed here by the window; the lists end above it.
    required property Item dock
    readonly property SidebarState sidebarState: Sidebars.of(shell)
    readonly property var view: sidebarState.view
    width: 272
    color: Theme.colors.surface

    MenuOpener {
        id: menus
        owner: sidebar
        properties: ({ sidebar: sidebar.sidebarState })
        menu: Component { EntryMenu {} }
    }

    function openMenu(item, x, y, entries) {
        menus.open(entries, item, x, y)
    }

    // --- The community view ------------------------------------------------------------------------
    ColumnLayout {
        id: communityTop
        visible: sidebar.view.community
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 2
                EmojiText {
                    objectName: "community-name"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: implicitHeight
                    elide: true
                    source: sidebar.view.communityName || ""
                    color: Theme.colors.text
                    font: Theme.textFont(TextRole.Title)
                }
                Label {
                    visible: text !== ""
                    text: sidebar.view.communityMembers || ""
                    role: TextRole.Caption
                }
            }
            HeadingButton {
                id: communityMenu
                objectName: "community-menu"
                visible: sidebar.view.communityLoaded === true
                iconName: "chevron-down"
                hint: I18n.tr("Сообщество")
                onClicked: sidebar.openMenu(communityMenu, 0, communityMenu.height,
                                            sidebar.sidebarState.community_menu())
            }
        }
        // A failed load of the details: nothing else of the community until a retry succeeds.
        Label {
            visible: sidebar.view.communityFailed === true
            Layout.topMargin: 12
            Layout.fillWidth: true
            text: I18n.tr("Не удалось открыть сообщество")
            role: TextRole.Secondary
            wrapMode: Text.Wrap
        }
        PushButton {
            objectName: "community-retry"
            visible: sidebar.view.communityFailed === true
            Layout.topMargin: 4
            text: I18n.tr("Повторить")
            onClicked: sidebar.sidebarState.community_retry()
        }
    }

    ListView {
        objectName: "sections"
        visible: sidebar.view.community && sidebar.view.communityLoaded === true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: communityTop.bottom
        anchors.bottom: stopped.visible ? stopped.top : sidebar.dock.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 8
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: sidebar.sidebarState.sections
        Controls.ScrollBar.vertical: Scroller {}
        delegate: SectionItem {
            id: sectionItem
            width: ListView.view.width
            owner: sidebar.sidebarState
            movable: sidebar.view.sectionsMovable === true
            onMenuAsked: (x, y) => sidebar.openMenu(sectionItem, x, y,
                                                    sidebar.sidebarState.section_menu(sectionItem.section))
        }
    }

    // --- The personal view -------------------------------------------------------------------------
    ColumnLayout {
        id: top
        visible: !sidebar.view.community
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 12
        spacing: 2

        SearchField {
            id: search
            objectName: "search-input"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.bottomMargin: 8
            input: sidebar.shell.searchInput
            rightPadding: cap.width + 20

            Keycap {
                id: cap
                visible: search.text === ""
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                key: "Ctrl K"
            }
            Pressable {
                id: searchClear
                objectName: "search-clear"
                visible: search.text !== ""
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 12
                label: I18n.tr("Сбросить")
                onClicked: sidebar.shell.clear_search()
                Hint { text: searchClear.label }
                Icon { anchors.centerIn: parent; name: "x"; size: 14; color: Theme.colors.textMuted }
            }
        }

        SideEntry {
            objectName: "friends"
            Layout.fillWidth: true
            icon: "users-round"
            label: I18n.tr("Друзья")
            selected: sidebar.view.friendsSelected
            onClicked: sidebar.sidebarState.friends()
        }
        SideEntry {
            objectName: "notes"
            Layout.fillWidth: true
            icon: "notes"
            label: I18n.tr("Заметки")
            selected: sidebar.view.notesSelected
            onClicked: sidebar.sidebarState.notes()
        }

        SideScroll {
            objectName: "folders"
            visible: sidebar.view.tabStrip
            Layout.fillWidth: true
            Layout.topMargin: 6
            implicitHeight: Theme.rem(2)
            spacing: 4
            // capped: kMostFolders, the folders beside three tabs of its own
            Repeater {
                model: sidebar.sidebarState.tabs
                delegate: FolderTab {
                    id: folderTab
                    required property var modelData
                    required property int index
                    info: modelData
                    onClicked: sidebar.sidebarState.select_tab(modelData.key)
                    onMenuAsked: (x, y) => sidebar.openMenu(folderTab, x, y, sidebar.sidebarState.tab_menu(index))
                }
            }
        }

        // The heading: the archive's back button and title, or the list's title with its buttons.
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 6
            implicitHeight: sidebar.view.heading === SidebarListing.Spacer ? 8 : Theme.rem(2.25)

            RowLayout {
                visible: sidebar.view.heading === SidebarListing.Archive
                anchors.fill: parent
                anchors.leftMargin: 4
                spacing: 6
                Pressable {
                    id: archiveBack
                    objectName: "archive-back"
                    implicitWidth: 28
                    implicitHeight: 28
                    label: I18n.tr("Назад")
                    onClicked: sidebar.sidebarState.close_archive()
                    Hint { text: archiveBack.label }
                    Icon { anchors.centerIn: parent; name: "arrow-left"; size: 18; color: Theme.colors.textSecondary }
                }
                Label {
                    objectName: "archive-title"
                    role: TextRole.Strong
                    Layout.fillWidth: true
                    text: sidebar.view.title
                }
            }

            Item {
                objectName: "chats-heading"
                visible: sidebar.view.heading === SidebarListing.Chats
                anchors.fill: parent
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => sidebar.openMenu(parent, point.position.x, point.position.y,
                                                          sidebar.sidebarState.heading_menu())
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 4
                    Label {
                        objectName: "chats-title"
                        role: TextRole.Group
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: sidebar.view.title
                        elide: Text.ElideRight
                    }
                    HeadingButton {
                        objectName: "edit-folder"
                        visible: sidebar.view.editFolder
                        iconName: "pencil"
                        hint: I18n.tr("Изменить папку")
                        onClicked: sidebar.sidebarState.edit_selected_folder()
                    }
                    HeadingButton {
                        objectName: "new-chat"
                        visible: sidebar.view.newChat
                        iconName: "plus"
                        hint: I18n.tr("Новый чат")
                        onClicked: sidebar.sidebarState.new_chat()
                    }
                }
            }
        }
    }

    ListView {
        id: chats
        objectName: "chats"
        // No current row: with one, the list makes an empty highlight and slides it for most of a
        // second after start, and every frame of that slide redraws the window.
        currentIndex: -1
        visible: !sidebar.view.community
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.bottom: stopped.visible ? stopped.top : sidebar.dock.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 2
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: sidebar.sidebarState.rows
        // A flood moves most chats to the top at once: the rows that leave hand their delegates to those
        // that come, rather than each being made anew. A row put away answers to no name until it is
        // taken again.
        reuseItems: true
        Controls.ScrollBar.vertical: Scroller {}

        // Found results, the archive row and chats are chat rows; the other kinds are notes, headings and
        // the empty states.
        delegate: DelegateChooser {
            role: "kind"
            DelegateChoice { roleValue: SidebarEntry.Chat; delegate: rowView }
            DelegateChoice { roleValue: SidebarEntry.Archive; delegate: rowView }
            DelegateChoice { roleValue: SidebarEntry.Found; delegate: rowView }
            DelegateChoice {
                roleValue: SidebarEntry.FoundHeading
                delegate: Label {
                    role: TextRole.Group
                    required property string note
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    width: ListView.view.width
                    objectName: pooled ? "" : "found-messages"
                    leftPadding: 12
                    topPadding: 12
                    bottomPadding: 4
                    text: note
                }
            }
            DelegateChoice {
                roleValue: SidebarEntry.FoundMore
                delegate: Item {
                    id: foundMore
                    required property string note
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    width: ListView.view.width
                    implicitHeight: Theme.rem(2.5)
                    PushButton {
                        objectName: foundMore.pooled ? "" : "found-all-more"
                        anchors.centerIn: parent
                        text: parent.note
                        onClicked: sidebar.sidebarState.more_found()
                    }
                }
            }
            DelegateChoice {
                roleValue: SidebarEntry.ChatsMore
                delegate: Column {
                    id: chatsMore
                    required property string note
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    width: ListView.view.width
                    topPadding: 12
                    bottomPadding: 12
                    spacing: 6
                    Label {
                        objectName: chatsMore.pooled ? "" : "chats-beyond"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        leftPadding: 12
                        rightPadding: 12
                        wrapMode: Text.Wrap
                        role: TextRole.Caption
                        text: chatsMore.note
                    }
                    PushButton {
                        objectName: chatsMore.pooled ? "" : "chats-more"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: I18n.tr("Показать ещё")
                        onClicked: sidebar.sidebarState.more_chats()
                    }
                }
            }
            DelegateChoice {
                roleValue: SidebarEntry.FoundEmpty
                delegate: Column {
                    id: foundEmpty
                    required property string note
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    width: ListView.view.width
                    objectName: pooled ? "" : "found-empty"
                    topPadding: 16
                    spacing: 8
                    SceneSpot {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "not-found"
                        size: 104
                        key: 1
                    }
                    Label {
                        role: TextRole.Note
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: foundEmpty.note
                    }
                }
            }
            DelegateChoice {
                roleValue: SidebarEntry.FirstChat
                delegate: Column {
                    id: firstChat
                    required property string note
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    width: ListView.view.width
                    objectName: pooled ? "" : "first-chat-block"
                    topPadding: 24
                    spacing: 12
                    SceneSpot {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: sidebar.view.online ? "empty-chats" : "offline"
                        size: 112
                        key: 2
                    }
                    Label {
                        role: TextRole.Note
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: firstChat.note
                    }
                    PushButton {
                        objectName: firstChat.pooled ? "" : "first-chat"
                        anchors.horizontalCenter: parent.horizontalCenter
                        style: ButtonStyle.Primary
                        text: I18n.tr("Новый чат")
                        onClicked: sidebar.sidebarState.new_chat()
                    }
                }
            }
            // The empty folder's note and the search's notes.
            DelegateChoice {
                delegate: Label {
                    required property int kind
                    required property string note
                    property bool pooled: false
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    width: ListView.view.width
                    objectName: pooled ? "" : kind === SidebarEntry.EmptyFolder ? "empty-folder" : "found-note"
                    padding: 12
                    text: note
                    role: TextRole.Caption
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }

        Component {
            id: rowView
            ChatRow {
                id: chatRow
                required property int kind
                required record
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                objectName: pooled ? "" : record.key
                width: ListView.view.width
                owner: sidebar.sidebarState
                arrowScope: chats
                onClicked: kind === SidebarEntry.Archive ? sidebar.sidebarState.open_archive()
                         : kind === SidebarEntry.Found ? sidebar.sidebarState.open_found(record.chat, record.message)
                         : sidebar.sidebarState.open_chat(record.chat)
                onMenuAsked: (x, y) => {
                    if (kind === SidebarEntry.Chat)
                        sidebar.openMenu(chatRow, x, y, sidebar.sidebarState.chat_menu(record.chat))
                }
            }
        }
    }

    // The stopped-chat note.
    Rectangle {
        id: stopped
        objectName: "stopped"
        visible: sidebar.view.stopped
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: sidebar.dock.top
        anchors.margins: 8
        height: stoppedColumn.implicitHeight + 20
        radius: 10
        color: Theme.colors.control

        Column {
            id: stoppedColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 12
            spacing: 6
            Label {
                role: TextRole.Compact
                width: parent.width
                text: I18n.tr("Чат остановился из-за внутренней ошибки.")
                wrapMode: Text.Wrap
            }
            Pressable {
                objectName: "stopped-retry"
                implicitWidth: retry.implicitWidth
                implicitHeight: retry.implicitHeight
                radius: 4
                ringGap: 2
                label: retry.text
                onClicked: sidebar.sidebarState.stopped_retry()
                Label {
                    id: retry
                    role: TextRole.Heading
                    text: I18n.tr("Повторить")
                    color: Theme.colors.link
                }
            }
        }
    }


    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.border
    }
}
