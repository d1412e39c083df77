import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Polls

// Who voted for what: the question, then each option with its count, its voters page by page and
// "Показать ещё" while a further page is there. One list of lines, of which only those in sight are made.
Dialog {
    id: dialog
    required property PollResults results
    property Shell shell
    objectName: "poll-results-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: I18n.tr("Результаты")
        }
        ShortList {
            id: list
            objectName: "poll-results"
            maximumHeight: 480
            spacing: 0
            model: dialog.results.lines

            header: Label {
                role: TextRole.Name
                width: list.width
                bottomPadding: 16
                text: dialog.results.question
                wrapMode: Text.Wrap
            }
            delegate: Item {
                id: row
                required property var line
                required property int index
                objectName: row.line.more ? row.line.key + "-line" : row.line.key
                width: list.width
                height: row.line.heading ? heading.y + heading.implicitHeight
                      : row.line.voter ? 36
                      : row.line.nobody ? nobody.y + nobody.implicitHeight
                      : more.y + more.implicitHeight

                RowLayout {
                    id: heading
                    visible: row.line.heading
                    y: row.index > 0 ? 16 : 0
                    width: parent.width
                    spacing: 8
                    Label {
                        role: TextRole.Heading
                        Layout.fillWidth: true
                        text: row.line.text
                        elide: Text.ElideRight
                    }
                    Label {
                        role: TextRole.Heading
                        visible: row.line.count !== ""
                        text: row.line.count
                    }
                }
                Label {
                    id: nobody
                    role: TextRole.Caption
                    visible: row.line.nobody
                    y: 2
                    text: I18n.tr("Никто не выбрал")
                }
                RowLayout {
                    visible: row.line.voter
                    y: 4
                    width: parent.width
                    height: 28
                    spacing: 10
                    Tile {
                        name: row.line.name
                        personIndex: row.line.face
                        size: 28
                        radius: 14
                    }
                    Label {
                        role: TextRole.Body
                        Layout.fillWidth: true
                        text: row.line.text
                        elide: Text.ElideRight
                    }
                }
                PollLink {
                    id: more
                    objectName: row.line.more ? "voters-more-" + row.line.option : ""
                    visible: row.line.more
                    y: 2
                    text: I18n.tr("Показать ещё")
                    textRole: TextRole.Label
                    onClicked: dialog.results.load_more_voters(row.line.option)
                }
            }
        }
    }
}
