import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Newchat

// The new-chat dialog's steps: the person step (search, write to one person, or start a group), the
// people step (pick several people, for a new group or for a group they join) and the name step (the
// group's title and photo).
Dialog {
    id: dialog
    property NewChatState newChat
    objectName: "new-chat-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        id: body
        objectName: "new-chat-dialog"
        readonly property NewChatState newChat: dialog.newChat
        readonly property var plan: dialog.newChat.plan
        readonly property int step: dialog.newChat.step
        spacing: 8

        Label {
            objectName: "new-chat-title"
            role: TextRole.Title
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: body.plan.title
        }

        // The name step's tile, photo button and title field.
        RowLayout {
            visible: body.step === NewChatStep.Name
            Layout.fillWidth: true
            spacing: 12
            GroupTile {
                objectName: "new-group-tile"
                size: 48
                radius: 14
                name: body.plan.tile
                picture: dialog.newChat.hasPhoto ? dialog.newChat.photo : null
            }
            PushButton {
                objectName: "new-group-photo"
                text: body.plan.photoLabel
                enabled: !dialog.newChat.busy
                onClicked: dialog.newChat.choose_photo()
            }
            Item { Layout.fillWidth: true }
        }
        Field {
            objectName: "new-group-title"
            visible: body.step === NewChatStep.Name
            Layout.fillWidth: true
            input: dialog.newChat.title
            enabled: !dialog.newChat.busy
        }
        Label {
            objectName: "new-group-count"
            role: TextRole.Heading
            visible: body.step === NewChatStep.Name
            leftPadding: 8
            topPadding: 8
            text: body.plan.members
        }

        SearchField {
            objectName: "new-chat-search"
            visible: body.step !== NewChatStep.Name
            Layout.fillWidth: true
            input: dialog.newChat.query
            focus: true
            textRole: TextRole.Compact
            rightPadding: 10
            // Down goes into the list; Enter there (or here, with one person shown) takes the person.
            Keys.onDownPressed: (event) => { event.accepted = Focus.enter(people) }
        }

        ListView {
            id: people
            objectName: body.plan.list
            Layout.fillWidth: true
            // On the people step the list gives the chips their room, so that the dialog keeps its size
            // and its buttons stay under the pointer while people are picked.
            Layout.preferredHeight: body.step === NewChatStep.Person ? 400
                                    : body.step === NewChatStep.People
                                      ? Math.max(200, 360 - (chips.visible ? chips.height + body.spacing : 0))
                                      : Math.min(280, contentHeight)
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.newChat.lines
            Controls.ScrollBar.vertical: Scroller {}

            delegate: Loader {
                id: slot
                required property int kind
                required property string key
                required property string label
                required property string subtitle
                // The id as C++ spells it, whole above 2^53; the face colour by its index.
                required property string person
                required property int face
                required property string photo
                required property bool ticked
                width: ListView.view.width
                sourceComponent: kind === NewChatLine.Heading ? heading
                               : kind === NewChatLine.Person ? personRow
                               : kind === NewChatLine.Footnote ? footnote : groupRow

                Component {
                    id: heading
                    Label {
                        objectName: slot.key
                        role: TextRole.Heading
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 8
                        bottomPadding: 4
                        text: slot.label
                    }
                }
                Component {
                    id: footnote
                    Label {
                        objectName: slot.key
                        role: TextRole.Caption
                        padding: 8
                        text: slot.label
                        wrapMode: Text.Wrap
                    }
                }
                Component {
                    id: groupRow
                    Pressable {
                        objectName: slot.key
                        implicitHeight: Theme.rem(2.75)
                        label: slot.label
                        arrowScope: people
                        color: hovered ? Theme.colors.controlHover : "transparent"
                        onClicked: dialog.newChat.new_group()
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 10
                            Rectangle {
                                implicitWidth: 32
                                implicitHeight: 32
                                radius: 16
                                color: Theme.colors.control
                                Icon {
                                    anchors.centerIn: parent
                                    name: "users-round"
                                    size: 18
                                    color: Theme.colors.text
                                }
                            }
                            Label {
                                role: TextRole.Name
                                Layout.fillWidth: true
                                text: slot.label
                            }
                        }
                    }
                }
                Component {
                    id: personRow
                    Pressable {
                        objectName: slot.key
                        clickable: body.step !== NewChatStep.Name
                        implicitHeight: Theme.rem(2.75)
                        label: slot.label
                        arrowScope: people
                        color: clickable && hovered ? Theme.colors.controlHover : "transparent"
                        onClicked: body.step === NewChatStep.Person ? dialog.newChat.write(slot.person)
                                                                    : dialog.newChat.toggle_id(slot.person)
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 10
                            Avatar {
                                size: 32
                                name: slot.label
                                personIndex: slot.face
                                picture: { dialog.newChat.revision; return dialog.newChat.picture(slot.photo) }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                spacing: 0
                                Label {
                                    role: TextRole.Body
                                    Layout.fillWidth: true
                                    text: slot.label
                                    elide: Text.ElideRight
                                }
                                Label {
                                    role: TextRole.Caption
                                    Layout.fillWidth: true
                                    visible: slot.subtitle !== ""
                                    text: slot.subtitle
                                    elide: Text.ElideRight
                                }
                            }
                            // The tick follows the row's click; it has no handler of its own.
                            TickBox {
                                objectName: slot.key.replace(/-(\d+)$/, "-box-$1")
                                visible: body.step === NewChatStep.People
                                checked: slot.ticked
                                enabled: false
                                Accessible.name: I18n.tr("Добавить: {a0}").replace("{a0}", slot.label)
                            }
                        }
                    }
                }
            }
        }

        // The people step's chips of the picked people, under the list, so that a new one moves no row.
        Flow {
            id: chips
            visible: body.step === NewChatStep.People && dialog.newChat.chips.length > 0
            Layout.fillWidth: true
            spacing: 4
            // fixed: the people the user picked, one chip each
            Repeater {
                model: dialog.newChat.chips
                delegate: PushButton {
                    required property var modelData
                    objectName: "chosen-" + modelData.id
                    text: modelData.name + "  ✕"
                    Accessible.name: modelData.tip
                    Hint { text: modelData.tip }
                    onClicked: dialog.newChat.toggle_id(modelData.id)
                }
            }
        }

        Label {
            objectName: "new-chat-error"
            role: TextRole.Error
            visible: dialog.newChat.error !== ""
            Layout.fillWidth: true
            text: dialog.newChat.error
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "new-group-picked"
                role: TextRole.Caption
                visible: body.step === NewChatStep.People && body.plan.count !== ""
                text: body.plan.count
            }
            Item { Layout.fillWidth: true }
            PushButton {
                objectName: "new-chat-cancel"
                visible: body.step === NewChatStep.Person
                text: body.plan.back
                onClicked: dialog.newChat.cancel()
            }
            PushButton {
                objectName: "new-group-back"
                visible: body.step !== NewChatStep.Person
                text: body.plan.back
                enabled: body.plan.backEnabled
                onClicked: dialog.newChat.back()
            }
            PushButton {
                objectName: "new-group-next"
                visible: body.step === NewChatStep.People
                style: ButtonStyle.Primary
                text: body.plan.next
                enabled: body.plan.nextEnabled
                busy: dialog.newChat.busy
                onClicked: dialog.newChat.next()
            }
            PushButton {
                objectName: "new-group-create"
                visible: body.step === NewChatStep.Name
                style: ButtonStyle.Primary
                text: I18n.tr("Создать")
                enabled: body.plan.createEnabled
                busy: dialog.newChat.busy
                onClicked: dialog.newChat.create()
            }
        }
    }
}
