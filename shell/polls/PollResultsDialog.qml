import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Polls

// Who voted for what: the question, then one section per option with its count, its voters page by
// page and "Показать ещё" while a further page is there.
Dialog {
    id: dialog
    required property PollResults results
    property Shell shell
    objectName: "poll-results-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: I18n.tr("Результаты")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(body.implicitHeight, 480)
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Scroller {}

            ColumnLayout {
                id: body
                objectName: "poll-results"
                width: scroller.width
                spacing: 16

                Text {
                    Layout.fillWidth: true
                    text: dialog.results.question
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.colors.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem(0.875)
                    font.weight: Font.Medium
                }
                Repeater {
                    model: dialog.results.sections
                    delegate: ColumnLayout {
                        id: section
                        required property var modelData
                        objectName: "voters-" + modelData.option
                        Layout.fillWidth: true
                        spacing: 2

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                Layout.fillWidth: true
                                text: section.modelData.text
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.colors.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.rem(0.8125)
                                font.weight: Font.Medium
                            }
                            Text {
                                visible: section.modelData.count !== ""
                                text: section.modelData.count
                                textFormat: Text.PlainText
                                color: Theme.colors.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.rem(0.8125)
                                font.weight: Font.Medium
                            }
                        }
                        Text {
                            visible: section.modelData.nobody
                            text: I18n.tr("Никто не выбрал")
                            textFormat: Text.PlainText
                            color: Theme.colors.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.8125)
                        }
                        Repeater {
                            model: section.modelData.voters
                            delegate: RowLayout {
                                required property var modelData
                                objectName: "voter-" + section.modelData.option + "-" + modelData.id
                                Layout.topMargin: 4
                                Layout.bottomMargin: 4
                                spacing: 10
                                Tile {
                                    name: parent.modelData.name
                                    personId: parent.modelData.id
                                    size: 28
                                    radius: 14
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: parent.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.colors.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.rem(0.875)
                                }
                            }
                        }
                        PollLink {
                            objectName: "voters-more-" + section.modelData.option
                            visible: section.modelData.more
                            text: I18n.tr("Показать ещё")
                            textSize: Theme.rem(0.8125)
                            onClicked: dialog.results.load_more_voters(section.modelData.option)
                        }
                    }
                }
            }
        }
    }
}
