import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell

// Starting a chat: the search field, the people the user knows and those the search found, one click
// to write to a person; "Отмена" closes.
Dialog {
    id: dialog
    property NewChatState newChat
    objectName: "new-chat-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "new-chat-dialog"
        readonly property NewChatState newChat: dialog.newChat
        spacing: 8

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: I18n.tr("Новый чат")
            textFormat: Text.PlainText
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.0625)
            font.weight: Font.Medium
        }
        Field {
            objectName: "new-chat-search"
            Layout.fillWidth: true
            input: dialog.newChat.query
            focus: true
            font.pixelSize: Theme.rem(0.8125)
            leftPadding: 34
            rightPadding: 10
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 14
                color: Theme.colors.textMuted
            }
        }
        ListView {
            objectName: "new-chat-people"
            Layout.fillWidth: true
            Layout.preferredHeight: 400
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.newChat.lines
            ScrollBar.vertical: Scroller {}

            delegate: Loader {
                id: slot
                required property int kind
                required property string key
                required property string label
                required property string subtitle
                required property double person
                required property string photo
                width: ListView.view.width
                sourceComponent: kind === 0 ? heading : kind === 1 ? personRow : footnote

                Component {
                    id: heading
                    Text {
                        objectName: slot.key
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 8
                        bottomPadding: 4
                        text: slot.label
                        textFormat: Text.PlainText
                        color: Theme.colors.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.rem(0.8125)
                        font.weight: Font.Medium
                    }
                }
                Component {
                    id: footnote
                    Text {
                        objectName: slot.key
                        padding: 8
                        text: slot.label
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.colors.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.rem(0.8125)
                    }
                }
                Component {
                    id: personRow
                    Item {
                        objectName: slot.key
                        implicitHeight: Theme.rem(2.75)
                        Accessible.role: Accessible.Button
                        Accessible.name: slot.label
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: hover.hovered ? Theme.colors.controlHover : "transparent"
                        }
                        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: dialog.newChat.write(slot.person) }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 10
                            Avatar {
                                size: 32
                                name: slot.label
                                personId: slot.person
                                picture: { dialog.newChat.revision; return dialog.newChat.picture(slot.photo) }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                spacing: 0
                                Text {
                                    Layout.fillWidth: true
                                    text: slot.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.colors.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.rem(0.875)
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: slot.subtitle !== ""
                                    text: slot.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.colors.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.rem(0.8125)
                                }
                            }
                        }
                    }
                }
            }
        }
        Row {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            PushButton {
                objectName: "new-chat-cancel"
                text: I18n.tr("Отмена")
                onClicked: dialog.newChat.cancel()
            }
        }
    }
}
