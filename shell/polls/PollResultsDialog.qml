import QtQuick
import QtQuick.Controls as Controls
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

        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: I18n.tr("Результаты")
        }
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(body.implicitHeight, 480)
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Scroller {}

            ColumnLayout {
                id: body
                objectName: "poll-results"
                width: scroller.width
                spacing: 16

                Label {
                    role: TextRole.Name
                    Layout.fillWidth: true
                    text: dialog.results.question
                    wrapMode: Text.Wrap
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
                            Label {
                                role: TextRole.Heading
                                Layout.fillWidth: true
                                text: section.modelData.text
                                elide: Text.ElideRight
                            }
                            Label {
                                role: TextRole.Heading
                                visible: section.modelData.count !== ""
                                text: section.modelData.count
                            }
                        }
                        Label {
                            role: TextRole.Caption
                            visible: section.modelData.nobody
                            text: I18n.tr("Никто не выбрал")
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
                                    personIndex: parent.modelData.face
                                    size: 28
                                    radius: 14
                                }
                                Label {
                                    role: TextRole.Body
                                    Layout.fillWidth: true
                                    text: parent.modelData.label
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        PollLink {
                            objectName: "voters-more-" + section.modelData.option
                            visible: section.modelData.more
                            text: I18n.tr("Показать ещё")
                            textRole: TextRole.Label
                            onClicked: dialog.results.load_more_voters(section.modelData.option)
                        }
                    }
                }
            }
        }
    }
}
