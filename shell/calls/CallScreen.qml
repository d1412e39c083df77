import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// The one-to-one call over the whole window: the person (face with rings while it rings, or the video
// with the own preview), the status, the four emoji of the call's key and the round buttons.
Rectangle {
    id: screen
    objectName: "call-screen"
    required property Shell shell
    readonly property CallViews calls: CallDoor.of(shell)
    readonly property screenPlan plan: calls.screen
    visible: plan.shown
    color: Theme.colors.media
    gradient: plan.video ? null : faceGradient

    Gradient {
        id: faceGradient
        GradientStop { position: 0; color: Theme.personShade(screen.plan.colorFace, false) }
        GradientStop { position: 1; color: Theme.personShade(screen.plan.colorFace, true) }
    }

    // Nothing under the screen takes the pointer while it is shown.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }

    Column {
        id: info
        anchors.top: parent.top
        anchors.topMargin: screen.plan.video ? 16 : 48
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: screen.plan.video ? 4 : 12

        Column {
            id: person
            objectName: "call-person"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            // While the call runs, a right click opens the other person's menu with their volumes.
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point) => {
                    const menu = personMenu.createObject(screen)
                    const source = ParticipantsDoor.of(screen.shell).call_menu(menu)
                    if (!source) {
                        menu.destroy()
                        return
                    }
                    menu.source = source
                    menu.openAt(person, point.position.x, point.position.y)
                }
            }
            Component { id: personMenu; PersonMenuView { objectName: "context-menu-call-person" } }

            Item {
                id: faceBox
                visible: !screen.plan.video
                anchors.horizontalCenter: parent.horizontalCenter
                width: 112
                height: 112

                // fixed: two rings while the call rings
                Repeater {
                    model: screen.plan.rings ? 2 : 0
                    Rectangle {
                        required property int index
                        objectName: "call-wave-" + index
                        readonly property real p: (waves.t + index * 0.5) % 1
                        width: 112 + 72 * p
                        height: width
                        x: (112 - width) / 2
                        y: x
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.colors.onMedia
                        opacity: 0.28 * (1 - p)
                    }
                }
                Avatar {
                    size: 112
                    name: screen.plan.name
                    personIndex: screen.plan.colorFace
                    picture: screen.plan.face.width > 0 ? screen.plan.face : null
                }
            }
            Label {
                objectName: "call-name"
                role: TextRole.Display
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, screen.width - 64)
                horizontalAlignment: Text.AlignHCenter
                text: screen.plan.name
                elide: Text.ElideRight
                color: Theme.colors.onMedia
            }
        }
        Label {
            objectName: "call-status"
            role: TextRole.Body
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.plan.status
            color: Theme.alpha(Theme.colors.onMedia, 0.75)
        }
        Label {
            objectName: "call-peer-camera"
            role: TextRole.Caption
            visible: screen.plan.note !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.plan.note
            color: Theme.alpha(Theme.colors.onMedia, 0.6)
        }
    }

    // The video region: all the height between the information and the security block.
    Item {
        id: region
        visible: screen.plan.video
        anchors.top: info.bottom
        anchors.bottom: lower.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true

        Item {
            anchors.fill: parent
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            VideoPicture {
                objectName: "call-video"
                anchors.fill: parent
                image: screen.calls.picture(screen.plan.mainTrack, screen.calls.frames)
                fill: Picture.Contain
                StreamView.stream: screen.plan.mainStream
            }
            Rectangle {
                objectName: "call-preview"
                visible: screen.plan.previewTrack !== ""
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: 12
                anchors.bottomMargin: 12
                width: 192
                height: 108
                radius: 10
                color: Theme.colors.media
                border.width: 1
                border.color: Theme.alpha(Theme.colors.onMedia, 0.3)
                clip: true
                VideoPicture {
                    anchors.fill: parent
                    anchors.margins: 1
                    image: screen.calls.picture(screen.plan.previewTrack, screen.calls.frames)
                    fill: Picture.Cover
                    radius: 8
                    StreamView.stream: screen.plan.previewStream
                }
            }
        }
    }

    Column {
        id: lower
        anchors.bottom: parent.bottom
        anchors.bottomMargin: screen.plan.video ? 16 : 48
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 24

        Column {
            visible: screen.plan.emojiShown
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Row {
                objectName: "call-emoji"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: screen.plan.emojiLabel
                // fixed: the four emoji that verify the call's keys
                Repeater {
                    model: screen.plan.emoji
                    EmojiPicture {
                        required property string modelData
                        text: modelData
                        size: 36
                    }
                }
            }
            Label {
                objectName: "call-secure"
                role: TextRole.Caption
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.plan.secureText
                color: Theme.alpha(Theme.colors.onMedia, 0.7)
            }
        }

        Row {
            visible: screen.plan.buttonsShown
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: screen.plan.ringing ? 48 : 28
            // fixed: the call's buttons
            Repeater {
                model: screen.plan.buttons
                RoundButton {}
            }
        }
    }

    // The rings' progress over a cycle of 1.8 s, eased; only while the face rings and motion is wanted.
    QtObject {
        id: waves
        property real t: 0
        property NumberAnimation run: NumberAnimation {
            target: waves
            property: "t"
            from: 0
            to: 1
            duration: 1800
            easing.type: Easing.OutQuint
            loops: Animation.Infinite
            running: screen.visible && screen.plan.rings && screen.shell.animations
        }
    }

    component RoundButton: Item {
        id: button
        required property var modelData
        objectName: modelData.id
        width: 120
        height: face.height
        Accessible.role: Accessible.Button
        Accessible.name: modelData.label
        Column {
            id: face
            width: parent.width
            spacing: 8
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 28
                color: button.modelData.look === RoundLook.Danger ? Theme.colors.danger
                     : button.modelData.look === RoundLook.Go ? Theme.colors.success
                     : button.modelData.look === RoundLook.Solid ? Theme.colors.onMedia : Theme.alpha(Theme.colors.onMedia, 0.16)
                border.width: 1
                border.color: Theme.alpha(Theme.colors.onMedia, 0.08)
                opacity: hover.hovered ? 0.88 : 1
                Icon {
                    anchors.centerIn: parent
                    name: button.modelData.icon
                    size: 24
                    color: button.modelData.look === RoundLook.Solid ? Theme.colors.backdrop : Theme.colors.onMedia
                }
            }
            Label {
                role: TextRole.Small
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.modelData.caption
                color: Theme.alpha(Theme.colors.onMedia, 0.8)
            }
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        MouseArea {
            anchors.fill: parent
            onClicked: screen.calls.press(button.modelData.action)
        }
    }
}
