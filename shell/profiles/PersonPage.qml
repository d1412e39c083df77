import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Profiles

// The person beside a one-to-one chat: the cover with the face, name, presence and username, the
// action chips, an incoming friend request, what the chat shared, the chat's switches and the safety
// rows. Everything is read from the page's plan.
Flickable {
    id: page
    required property Shell shell
    readonly property ProfilesState profiles: ProfileViews.of(shell)
    readonly property var plan: profiles.person(profiles.revision)
    objectName: "person-page"
    contentWidth: width
    contentHeight: content.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Controls.ScrollBar.vertical: Scroller {}

    Column {
        id: content
        width: page.width

        Rectangle {
            width: parent.width
            height: cover.implicitHeight + 42
            color: Theme.alpha(Theme.personAt(page.plan.colourFace), 0.11)
            ColumnLayout {
                id: cover
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 24
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10
                Avatar {
                    Layout.alignment: Qt.AlignHCenter
                    size: 92
                    name: page.plan.name
                    personIndex: page.plan.colourFace
                    picture: page.profiles.face(page.profiles.revision)
                }
                Label {
                    objectName: "person-name"
                    role: TextRole.Display
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.plan.name
                    elide: Text.ElideRight
                }
                Label {
                    role: TextRole.Caption
                    objectName: "person-subtitle"
                    visible: page.plan.subtitle !== ""
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.plan.subtitle
                    elide: Text.ElideRight
                    color: page.plan.online ? Theme.colors.success : Theme.colors.textSecondary
                }
                Label {
                    role: TextRole.Heading
                    objectName: "person-username"
                    visible: page.plan.username !== ""
                    Layout.alignment: Qt.AlignHCenter
                    text: page.plan.username
                    color: Theme.colors.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.tr("Скопировать имя пользователя")
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.profiles.copy_username()
                    }
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    visible: page.plan.calls || page.plan.add
                    spacing: 8
                    PersonChip {
                        objectName: "person-call"
                        visible: page.plan.calls
                        label: I18n.tr("Позвонить")
                        icon: "phone"
                        onClicked: page.profiles.call(false)
                    }
                    PersonChip {
                        objectName: "person-video"
                        visible: page.plan.calls
                        label: I18n.tr("Видео")
                        icon: "video"
                        onClicked: page.profiles.call(true)
                    }
                    PersonChip {
                        objectName: "person-add"
                        visible: page.plan.add
                        label: I18n.tr("В друзья")
                        icon: "user-plus"
                        onClicked: page.profiles.add_friend()
                    }
                }
            }
        }

        ColumnLayout {
            x: 14
            width: parent.width - 28
            spacing: 18

            Item { implicitHeight: 0 }

            Rectangle {
                objectName: "person-request"
                visible: page.plan.request !== ""
                Layout.fillWidth: true
                implicitHeight: request.implicitHeight + 28
                radius: 16
                color: Theme.colors.accentTint
                ColumnLayout {
                    id: request
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 10
                    Label {
                        role: TextRole.Name
                        Layout.fillWidth: true
                        text: page.plan.request
                        wrapMode: Text.Wrap
                    }
                    Row {
                        spacing: 8
                        PushButton {
                            objectName: "person-accept"
                            style: ButtonStyle.Primary
                            text: I18n.tr("Принять")
                            onClicked: page.profiles.accept()
                        }
                        PushButton {
                            objectName: "person-decline"
                            text: I18n.tr("Отклонить")
                            onClicked: page.profiles.decline()
                        }
                    }
                }
            }

            PersonShared {
                Layout.fillWidth: true
                Layout.topMargin: -14
                profiles: page.profiles
            }

            Section {
                visible: page.plan.settings
                Layout.fillWidth: true
                title: I18n.tr("Этот чат")
                SwitchRow {
                    id: sound
                    objectName: "person-sound"
                    title: I18n.tr("Уведомления")
                    checked: page.plan.sound
                    onToggled: {
                        page.profiles.sound(page.plan.sound)
                        sound.checked = Qt.binding(() => page.plan.sound)
                    }
                }
                SwitchRow {
                    id: pinned
                    objectName: "person-pin"
                    title: I18n.tr("Закрепить чат")
                    checked: page.plan.pinned
                    onToggled: {
                        page.profiles.pin(page.plan.pinned)
                        pinned.checked = Qt.binding(() => page.plan.pinned)
                    }
                }
            }

            Section {
                objectName: "person-safety"
                visible: page.plan.unfriend !== "" || page.plan.report || page.plan.block !== ""
                Layout.fillWidth: true
                Layout.bottomMargin: 24
                PersonDangerRow {
                    objectName: "person-unfriend"
                    visible: page.plan.unfriend !== ""
                    height: visible ? implicitHeight : 0
                    text: page.plan.unfriend
                    onClicked: page.profiles.unfriend()
                }
                PersonDangerRow {
                    id: report
                    objectName: "person-report"
                    visible: page.plan.report
                    height: visible ? implicitHeight : 0
                    text: I18n.tr("Пожаловаться")
                    onClicked: reportMenu.createObject(report).openAt(report, 0, report.height)
                }
                PersonDangerRow {
                    objectName: "person-block"
                    visible: page.plan.block !== ""
                    height: visible ? implicitHeight : 0
                    text: page.plan.block
                    onClicked: page.profiles.block()
                }
            }
        }
    }

    Component {
        id: reportMenu
        ReportMenu {
            onReported: (reason) => page.profiles.report(reason)
            onClosed: destroy()
        }
    }
}
