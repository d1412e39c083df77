import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls
import Wemb.Shell.Settings

// The settings window: the selected tab's title, the strip of tab tiles and the page of that tab. Every
// page reads its plans from the shell's settings state, so a change anywhere redraws it at once.
Dialog {
    id: dialog
    property SettingsState view
    property SettingsOpening opening
    readonly property int revision: view.revision
    objectName: "settings-window"
    width: Theme.rem(42)

    contentItem: ColumnLayout {
        objectName: "settings-body"
        spacing: 14

        Label {
            objectName: "settings-title"
            Layout.fillWidth: true
            text: dialog.view.title
            role: TextRole.Title
        }
        Column {
            Layout.fillWidth: true
            spacing: 0
            Row {
                objectName: "settings-strip"
                spacing: 2
                bottomPadding: 10
                // fixed: the settings' pages
                Repeater {
                    model: dialog.view.tiles(dialog.revision)
                    Rectangle {
                        id: tile
                        required property var modelData
                        objectName: "settings-tab-" + modelData.title
                        width: Math.max(76, tileColumn.implicitWidth + 12)
                        height: tileColumn.implicitHeight + 12
                        radius: 10
                        color: modelData.selected ? Theme.alpha(Theme.colors.text, 0.08)
                             : tileHover.hovered ? Theme.colors.tint : "transparent"
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.title
                        Column {
                            id: tileColumn
                            anchors.centerIn: parent
                            spacing: 4
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: tile.modelData.icon
                                size: 20
                                color: tile.modelData.selected ? Theme.colors.accent : Theme.colors.textMuted
                            }
                            Label {
                                role: TextRole.Small
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: tile.modelData.title
                                color: tile.modelData.selected ? Theme.colors.text : Theme.colors.textSecondary
                            }
                        }
                        HoverHandler { id: tileHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: dialog.view.select(tile.modelData.tab) }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.colors.line }
        }
        Flickable {
            id: page
            objectName: "settings-page-" + dialog.view.title
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max((dialog.parent ? dialog.parent.height : 880) - 260, 280), 620)
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Scroller {}
            Loader {
                id: content
                width: page.width - 8
                // Each tab opens at its top, not where the one before was scrolled to.
                onLoaded: page.contentY = 0
                sourceComponent: dialog.view.tab === SettingsState.General ? general
                               : dialog.view.tab === SettingsState.Notifications ? notifications
                               : dialog.view.tab === SettingsState.Voice ? voice
                               : dialog.view.tab === SettingsState.Privacy ? privacy
                               : dialog.view.tab === SettingsState.Storage ? storage
                               : dialog.view.tab === SettingsState.Account ? account
                               : about
            }
        }
    }

    Component { id: general; GeneralPage { view: dialog.view.general } }
    Component { id: notifications; NotificationsPage { view: dialog.view.general } }
    Component { id: voice; VoicePage { devices: dialog.opening.voice() } }
    Component { id: privacy; PrivacyPage { view: dialog.view.privacy } }
    Component { id: storage; StoragePage { view: dialog.view.storage } }
    Component { id: account; AccountPage { view: dialog.view.account; devices: dialog.opening.devices() } }
    Component { id: about; AboutPage { view: dialog.view.about } }
}
