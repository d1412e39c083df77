import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Profiles
import Wemb.Shell.Threads

// What the chat has shared: up to four recent photos and videos, and the latest file, voice message and
// link; each part opens the shared column on its kind.
ColumnLayout {
    id: block
    required property ProfilesState profiles
    readonly property var plan: profiles.shared(profiles.revision)
    spacing: 8

    Label {
        role: TextRole.Heading
        Layout.topMargin: 14
        Layout.leftMargin: 4
        text: I18n.tr("Общее в чате")
        color: Theme.colors.textSecondary
    }

    Rectangle {
        objectName: "person-media"
        Layout.fillWidth: true
        implicitHeight: media.implicitHeight + 24
        radius: 16
        color: mediaArea.containsMouse ? Theme.colors.tintStrong : Theme.colors.tint
        Accessible.role: Accessible.Button
        Accessible.name: I18n.tr("Медиа")
        MouseArea {
            id: mediaArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: block.profiles.open_shared(SharedKind.Media)
        }
        ColumnLayout {
            id: media
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            RowLayout {
                spacing: 8
                Icon { name: "image"; size: 16; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                Label {
                    role: TextRole.Name
                    Layout.fillWidth: true
                    text: I18n.tr("Медиа")
                }
                Icon { name: "chevron-right"; size: 14; color: Theme.colors.textMuted; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
            }
            Row {
                visible: block.plan.tiles.length > 0
                spacing: 4
                // capped: kPreviewMedia, the photos a chat's preview keeps
                Repeater {
                    model: block.plan.tiles
                    Rectangle {
                        id: tile
                        required property var modelData
                        objectName: "person-tile-" + modelData.message
                        width: 60
                        height: 60
                        radius: 8
                        clip: true
                        color: Theme.colors.faintTint
                        Picture {
                            anchors.fill: parent
                            visible: tile.modelData.photo !== ""
                            image: block.profiles.picture(tile.modelData.photo, block.profiles.revision)
                            fill: Picture.Cover
                            radius: 8
                        }
                        Icon {
                            anchors.centerIn: parent
                            visible: tile.modelData.photo === ""
                            name: "video"
                            size: 18
                            color: Theme.colors.mutedText
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: tile.modelData.photo !== ""
                            cursorShape: Qt.PointingHandCursor
                            onClicked: block.profiles.open_photo(tile.modelData.photo)
                        }
                    }
                }
            }
            Label {
                role: TextRole.Caption
                objectName: "person-media-caption"
                visible: block.plan.tiles.length === 0
                text: block.plan.caption
                color: Theme.colors.textSecondary
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 16
        clip: true
        color: Theme.colors.tint
        Column {
            id: rows
            width: parent.width
            // fixed: one row for each kind of shared item
            Repeater {
                model: block.plan.rows
                Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "person-" + modelData.key
                    width: rows.width
                    height: Theme.rem(2.75)
                    color: rowArea.containsMouse ? Theme.colors.tintStrong : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 10
                        Icon { name: row.modelData.icon; size: 16; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            spacing: 0
                            Label {
                                role: TextRole.Name
                                Layout.fillWidth: true
                                text: row.modelData.label
                                elide: Text.ElideRight
                            }
                            Label {
                                role: TextRole.Caption
                                objectName: "person-" + row.modelData.key + "-line"
                                visible: text !== ""
                                Layout.fillWidth: true
                                text: row.modelData.line
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.colors.textSecondary
                            }
                        }
                        Icon { name: "chevron-right"; size: 14; color: Theme.colors.textMuted; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                    }
                    Rectangle {
                        visible: row.index > 0
                        width: parent.width
                        height: 1
                        color: Theme.colors.line
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: block.profiles.open_shared(row.modelData.kind)
                    }
                }
            }
        }
    }
}
