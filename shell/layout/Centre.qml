import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Callbar
import Wemb.Shell.Home
import Wemb.Shell.Layout

// The centre column: the call bar while a call is folded, then the place the shell shows, fading in
// when the place changes.
Rectangle {
    id: centre
    objectName: "centre"
    required property Shell shell
    color: Theme.colors.surface

    // The chat column's types, read on the engine's loading thread as the window draws its first frame:
    // the first chat opened then makes its column without waiting for them to load.
    property Component chatTypes: null
    Connections {
        target: centre.Window.window
        enabled: centre.chatTypes === null
        function onAfterAnimating() {
            centre.chatTypes = Qt.createComponent(Qt.resolvedUrl("ChatColumn.qml"), Component.Asynchronous,
                                                  centre)
        }
    }
    Connections {
        target: centre.chatTypes
        function onStatusChanged() { ahead.make() }
    }

    // The bar is made when a call first folds.
    ShownLoader {
        id: bar
        visible: CallBarOf.of(centre.shell).layer.bar
        wanted: CallBarOf.of(centre.shell).layer.bar
        file: Qt.resolvedUrl("../Callbar/CallBar.qml")
        initial: ({ shell: centre.shell })
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 32 : 0
    }

    Item {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom

        Item {
            id: pane
            objectName: "pane-" + centre.shell.fadeKey
            anchors.fill: parent
            opacity: 1

            OneShot {
                target: pane
                property: "opacity"
                from: 0.35
                to: 1
                length: 140
                key: centre.shell.fadeKey
            }

            // Each place comes from its file when it is first shown: the start builds the types of
            // the place it shows only.
            Loader {
                id: place
                anchors.fill: parent
                readonly property int kind: centre.shell.centre
                function show() {
                    switch (place.kind) {
                    case Shell.Home:
                        place.setSource(Qt.resolvedUrl("../Home/Home.qml"), { home: Homes.of(centre.shell) })
                        break
                    case Shell.Chat:
                        if (ahead.status === Loader.Ready) {
                            place.source = ""
                            ahead.take()
                            return
                        }
                        // Opened before the column made ahead is done: this one is made now.
                        ahead.active = false
                        place.setSource(Qt.resolvedUrl("ChatColumn.qml"),
                                        { shell: centre.shell, conversation: centre.shell.centreId })
                        break
                    case Shell.Stage:
                        place.setSource(Qt.resolvedUrl("../Calls/Stage.qml"),
                                        { shell: centre.shell, chatFile: Qt.resolvedUrl("ChatColumn.qml") })
                        break
                    default:
                        place.sourceComponent = empty
                    }
                    ahead.leave()
                    ahead.make()
                }
                onKindChanged: place.show()
                Component.onCompleted: place.show()
                onLoaded: {
                    if (place.kind === Shell.Chat)
                        place.item.conversation = Qt.binding(() => centre.shell.centreId)
                }
            }

            // A chat column of no chat, made bit by bit while the window is idle once its types are in,
            // so that the chat a user opens finds its column made; it is drawn only once it shows the
            // chat. A column that showed a chat goes with it, as the place's does, and another is made.
            Loader {
                id: ahead
                objectName: "chat-ahead"
                anchors.fill: parent
                visible: false
                active: false
                asynchronous: true
                property bool taken: false
                function make() {
                    // Beside a call's stage a chat shows in the stage's own column, whose rows a hidden
                    // column would make again.
                    if (place.kind === Shell.Stage)
                        ahead.active = false
                    if (ahead.active || place.kind === Shell.Chat || place.kind === Shell.Stage
                            || centre.chatTypes === null
                            || centre.chatTypes.status !== Component.Ready)
                        return
                    ahead.setSource(Qt.resolvedUrl("ChatColumn.qml"),
                                    { shell: centre.shell, conversation: "", ahead: true })
                    ahead.active = true
                }
                function take() {
                    ahead.taken = true
                    ahead.item.conversation = Qt.binding(() => centre.shell.centreId)
                    ahead.visible = true
                    // Once the shell has chosen the chat's right-hand column: a members column it shows
                    // is kept, not made again.
                    Qt.callLater(() => { if (ahead.item) ahead.item.ahead = false })
                }
                function leave() {
                    if (!ahead.taken)
                        return
                    ahead.taken = false
                    ahead.visible = false
                    ahead.active = false
                }
                // A window that lets go of the view stops its bindings at once but deletes it later: a
                // column still being made would be finished in between with its bindings dead (no shell,
                // no plan, handlers on no input), so its making ends with the view.
                Component.onDestruction: ahead.active = false
            }
        }

        Pip {
            objectName: "voice-pip"
            visible: look.voicePip
            shell: centre.shell
            label: look.voiceLabel
            name: look.voiceName
            icon: "volume-2"
            picture: look.voicePicture
            stream: look.voiceStream
            onClicked: CallBarOf.of(centre.shell).voice_pip_clicked()
        }
        Pip {
            objectName: "call-pip"
            visible: look.callPip
            shell: centre.shell
            label: look.callLabel
            name: look.callName
            icon: "phone"
            picture: look.callPicture
            stream: look.callStream
            onClicked: CallBarOf.of(centre.shell).call_pip_clicked()
        }
        PipCorners {
            anchors.fill: parent
            visible: CallBarOf.of(centre.shell).layer.corners
            shell: centre.shell
        }
    }

    Component {
        id: empty
        Item { objectName: "community-empty" }
    }
}
