import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Sidebar

// One row of the sidebar's list (a chat, the archive, a found message) drawn from its record: the face
// with the presence dot, the title line with ticks and time, the preview line with its trailing mark.
// A screenful of rows is made at once after a batch, so the row places its parts itself rather than
// through nested layouts, and makes the parts most rows lack only when they show.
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

    // The face and its presence dot.
    readonly property real faceTop: Math.round((row.height - 36) / 2)
    Avatar {
        x: 8
        y: row.faceTop
        visible: row.record.face === SidebarRow.Avatar
        size: 36
        name: row.record.faceName
        personIndex: row.record.colorFace
        picture: { row.owner.revision; return row.record.photo !== "" ? row.owner.picture(row.record.photo) : null }
    }
    // The notes and archive faces, of one row or two of the whole list.
    ShownLoader {
        id: ownFace
        x: 8
        y: row.faceTop
        visible: row.record.face !== SidebarRow.Avatar
        wanted: ownFace.visible
        sourceComponent: row.record.face === SidebarRow.Notes ? notesFace : archiveFace
        Component {
            id: notesFace
            NotesFace {
                size: 36
            }
        }
        Component {
            id: archiveFace
            Rectangle {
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
    }
    OnlineDot {
        objectName: "presence"
        visible: row.record.online
        x: 34
        y: row.faceTop + 26
    }

    // The two lines, centred as one block; each part is centred on its line and placed on whole pixels.
    Item {
        id: lines
        readonly property real first: Math.max(title.implicitHeight, time.visible ? time.implicitHeight : 0,
                                               ticks.active ? ticks.height : 0,
                                               groupMark.active ? groupMark.height : 0,
                                               muteMark.active ? muteMark.height : 0)
        readonly property real secondAt: lines.first + 2
        // Where the title's part of the first line ends: before the ticks and the time.
        readonly property real titleEnd: ticks.active ? ticks.x - 8 : time.visible ? time.x - 8 : lines.width
        x: 56
        y: Math.round((row.height - lines.height) / 2)
        width: row.width - 64
        height: second.visible ? lines.secondAt + second.height : lines.first

        // The marks are loaded only where a row has them: most rows have none.
        Loader {
            id: groupMark
            active: row.record.isGroup
            y: Math.round((lines.first - height) / 2)
            sourceComponent: Icon {
                name: "wemb-groups"
                size: 13
                color: Theme.colors.textMuted
            }
        }
        LineText {
            id: title
            objectName: "title"
            x: groupMark.active ? groupMark.width + 4 : 0
            y: Math.round((lines.first - height) / 2)
            width: Math.max(0, (muteMark.active ? muteMark.x - 4 : lines.titleEnd) - x)
            height: implicitHeight
            role: TextRole.Name
            emoji: true
            leftAligned: true
            text: row.record.title
            color: row.record.emphasised ? Theme.colors.text : Theme.colors.textSecondary
        }
        Loader {
            id: muteMark
            active: row.record.muted
            x: lines.titleEnd - width
            y: Math.round((lines.first - height) / 2)
            sourceComponent: Icon {
                name: "bell-off"
                size: 12
                color: Theme.colors.textMuted
            }
        }
        Loader {
            id: ticks
            active: row.record.delivery !== SidebarRow.NoTicks
            x: (time.visible ? time.x - 8 : lines.width) - width
            y: Math.round((lines.first - height) / 2)
            sourceComponent: Icon {
                objectName: "ticks"
                name: row.record.delivery === SidebarRow.Read ? "check-check" : "check"
                size: 14
                color: row.record.delivery === SidebarRow.Read ? Theme.colors.link : Theme.colors.textMuted
            }
        }
        Tabular {
            id: time
            visible: row.record.time !== ""
            x: Math.round(lines.width - width)
            y: Math.round((lines.first - height) / 2)
            role: TextRole.Small
            text: row.record.time
        }

        Item {
            id: second
            visible: row.record.preview !== "" || row.record.trailing !== SidebarRow.NoMark
            y: lines.secondAt
            width: lines.width
            height: Math.max(draftLabel.visible ? draftLabel.height : 0, typingDots.visible ? typingDots.height : 0,
                             kindMark.active ? kindMark.height : 0, preview.visible ? preview.implicitHeight : 0,
                             foundWords.visible ? foundWords.height : 0, mark.active ? mark.height : 0)

            ShownLoader {
                id: draftLabel
                visible: row.record.draft
                wanted: draftLabel.visible
                y: Math.round((second.height - height) / 2)
                sourceComponent: Label {
                    text: I18n.tr("Черновик:")
                    role: TextRole.Error
                }
            }
            ShownLoader {
                id: typingDots
                visible: row.record.typing
                wanted: typingDots.visible
                x: draftLabel.visible ? Math.ceil(draftLabel.width) + 4 : 0
                y: Math.round((second.height - height) / 2)
                sourceComponent: TypingDots {
                    objectName: "typing-row"
                    dotColor: Theme.colors.success
                }
            }
            Loader {
                id: kindMark
                active: row.record.kindIcon !== ""
                x: typingDots.visible ? Math.round(typingDots.x + typingDots.width + 6) : typingDots.x
                y: Math.round((second.height - height) / 2)
                sourceComponent: Icon {
                    name: row.record.kindIcon
                    size: 13
                    color: Theme.colors.textMuted
                }
            }
            LineText {
                id: preview
                readonly property real start: kindMark.active ? kindMark.x + kindMark.width + 4 : kindMark.x
                visible: row.record.marks.length === 0
                x: preview.start
                y: Math.round((second.height - height) / 2)
                width: Math.max(0, (mark.active ? mark.x - 8 : second.width) - x)
                height: implicitHeight
                role: TextRole.Caption
                text: row.record.preview
                color: row.record.typing ? Theme.colors.success : Theme.colors.textMuted
            }
            // A found message: the words the search matched stand out.
            ShownLoader {
                id: foundWords
                visible: row.record.marks.length > 0
                wanted: foundWords.visible
                x: preview.start
                y: Math.round((second.height - height) / 2)
                width: preview.width
                height: foundWords.item ? foundWords.item.lineHeight : 0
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
            // The trailing mark: the unread counter or dot, the pin, or the failed send's alert.
            Loader {
                id: mark
                active: row.record.trailing !== SidebarRow.NoMark
                x: second.width - width - (row.record.trailing === SidebarRow.Dot ? 5 : 0)
                y: Math.round((second.height - height) / 2)
                sourceComponent: row.record.trailing === SidebarRow.Badge ? badge
                               : row.record.trailing === SidebarRow.Dot ? dot
                               : row.record.trailing === SidebarRow.Pin ? pin : alert
                Component {
                    id: badge
                    UnreadBadge {
                        objectName: "badge"
                        // On whole pixels, as a line of parts places its own.
                        width: Math.ceil(implicitWidth)
                        text: row.record.badge
                        muted: row.record.badgeMuted
                    }
                }
                Component {
                    id: dot
                    Rectangle {
                        objectName: "unread-dot"
                        width: 10
                        height: 10
                        radius: 5
                        color: row.record.badgeMuted ? Theme.colors.textMuted : Theme.colors.accent
                    }
                }
                Component {
                    id: pin
                    Icon {
                        name: "pin"
                        size: 14
                        color: Theme.colors.textMuted
                    }
                }
                Component {
                    id: alert
                    Icon {
                        objectName: "alert"
                        name: "circle-alert"
                        size: 18
                        color: Theme.colors.danger
                    }
                }
            }
        }
    }
}
