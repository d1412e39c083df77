import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// One row of the sidebar's list (a chat, the archive, a found message) drawn from its record: the face
// with the presence dot, the title line with ticks and time, the preview line with its trailing mark.
Pressable {
    id: row
    property sidebarRow record
    property SidebarState owner

    objectName: record.key
    height: Theme.rem(3.25)
    radius: 10
    label: record.label
    menus: true
    current: record.selected
    color: row.record.selected ? Theme.colors.tintStrong : (hovered ? Theme.colors.tint : "transparent")

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12

        // The face and its presence dot.
        Item {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter

            Avatar {
                visible: row.record.face === SidebarRow.Avatar
                size: 36
                name: row.record.faceName
                personIndex: row.record.colorFace
                picture: { row.owner.revision; return row.record.photo !== "" ? row.owner.picture(row.record.photo) : null }
            }
            // The faces of one row or two of the whole list are made when they show.
            ShownLoader {
                id: notesFace
                visible: row.record.face === SidebarRow.Notes
                wanted: notesFace.visible
                sourceComponent: NotesFace {
                    size: 36
                }
            }
            ShownLoader {
                id: archiveFace
                visible: row.record.face === SidebarRow.Archive
                wanted: archiveFace.visible
                sourceComponent: Rectangle {
                    width: 36
                    height: 36
                    radius: 18
                    color: Theme.colors.control
                    Icon {
                        anchors.centerIn: parent
                        name: "archive"
                        size: 18
                        color: Theme.colors.textSecondary
                    }
                }
            }
            Rectangle {
                objectName: "presence"
                visible: row.record.online
                width: 12
                height: 12
                radius: 6
                x: parent.width - width + 2
                y: parent.height - height + 2
                color: Theme.colors.success
                border.width: 2
                border.color: Theme.colors.surface
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 4
                    Icon {
                        visible: row.record.isGroup
                        name: "wemb-groups"
                        size: 13
                        color: Theme.colors.textMuted
                    }
                    EmojiText {
                        objectName: "title"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: implicitHeight
                        elide: true
                        source: row.record.title
                        color: row.record.emphasised ? Theme.colors.text : Theme.colors.textSecondary
                        font: Theme.textFont(TextRole.Name)
                    }
                    Icon {
                        visible: row.record.muted
                        name: "bell-off"
                        size: 12
                        color: Theme.colors.textMuted
                    }
                }
                Icon {
                    objectName: "ticks"
                    visible: row.record.delivery !== SidebarRow.NoTicks
                    name: row.record.delivery === SidebarRow.Read ? "check-check" : "check"
                    size: 14
                    color: row.record.delivery === SidebarRow.Read ? Theme.colors.link : Theme.colors.textMuted
                }
                Tabular {
                    role: TextRole.Small
                    visible: row.record.time !== ""
                    text: row.record.time
                }
            }

            RowLayout {
                visible: row.record.preview !== "" || row.record.trailing !== SidebarRow.NoMark
                Layout.fillWidth: true
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 0
                    ShownLoader {
                        id: draftLabel
                        visible: row.record.draft
                        wanted: draftLabel.visible
                        Layout.rightMargin: 4
                        sourceComponent: Label {
                            text: I18n.tr("Черновик:")
                            role: TextRole.Error
                        }
                    }
                    ShownLoader {
                        id: typingDots
                        visible: row.record.typing
                        wanted: typingDots.visible
                        Layout.rightMargin: 6
                        sourceComponent: TypingDots {
                            objectName: "typing-row"
                            dotColor: Theme.colors.success
                        }
                    }
                    Icon {
                        visible: row.record.kindIcon !== ""
                        Layout.rightMargin: 4
                        name: row.record.kindIcon
                        size: 13
                        color: Theme.colors.textMuted
                    }
                    Label {
                        visible: row.record.marks.length === 0
                        role: TextRole.Caption
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: row.record.preview
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: row.record.typing ? Theme.colors.success : Theme.colors.textMuted
                    }
                    // A found message: the words the search matched stand out.
                    ShownLoader {
                        id: foundWords
                        visible: row.record.marks.length > 0
                        wanted: foundWords.visible
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: foundWords.item ? foundWords.item.lineHeight : 0
                        sourceComponent: StyledText {
                            objectName: "found-words"
                            clip: true
                            text: foundWords.visible ? row.record.preview : ""
                            marks: row.record.marks
                            markColor: Theme.colors.link
                            color: Theme.colors.textMuted
                            font: Theme.textFont(TextRole.Caption)
                        }
                    }
                }
                ShownLoader {
                    id: alertMark
                    visible: row.record.trailing === SidebarRow.Alert
                    wanted: alertMark.visible
                    sourceComponent: Icon {
                        objectName: "alert"
                        name: "circle-alert"
                        size: 18
                        color: Theme.colors.danger
                    }
                }
                UnreadBadge {
                    visible: row.record.trailing === SidebarRow.Badge
                    objectName: "badge"
                    text: row.record.badge
                    muted: row.record.badgeMuted
                }
                Rectangle {
                    visible: row.record.trailing === SidebarRow.Dot
                    objectName: "unread-dot"
                    Layout.rightMargin: 5
                    width: 10
                    height: 10
                    radius: 5
                    color: row.record.badgeMuted ? Theme.colors.textMuted : Theme.colors.accent
                }
                Icon {
                    visible: row.record.trailing === SidebarRow.Pin
                    name: "pin"
                    size: 14
                    color: Theme.colors.textMuted
                }
            }
        }
    }
}
