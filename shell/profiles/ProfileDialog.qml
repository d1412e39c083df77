import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Threads
import Wemb.Shell.Profiles

// The own profile: the face with the name and e-mail, the photo buttons, the colour swatches, the name,
// the username and the friend code. While the name is changed, only "Отмена" (which asks) or a save
// leave it: no close button and no Escape.
Dialog {
    id: dialog
    property ProfilesState profiles
    property ProfileForm form
    readonly property var plan: form.plan
    readonly property bool escapable: !plan.changed
    objectName: "profile-dialog"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "profile-body"
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: I18n.tr("Профиль")
                role: TextRole.Title
            }
            ColumnButton {
                objectName: "profile-close"
                visible: !dialog.plan.changed
                label: I18n.tr("Закрыть")
                onClicked: dialog.form.cancel()
            }
        }

        Spinner {
            objectName: "profile-loading"
            visible: dialog.plan.body === ProfilePlan.Loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
            Layout.bottomMargin: 32
        }
        ColumnLayout {
            visible: dialog.plan.body === ProfilePlan.Failed
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 12
            Label {
                objectName: "profile-failure"
                Layout.fillWidth: true
                text: dialog.plan.failure
                wrapMode: Text.Wrap
                color: Theme.colors.textMuted
            }
            PushButton {
                objectName: "profile-retry"
                text: I18n.tr("Повторить")
                onClicked: dialog.form.retry()
            }
        }

        ColumnLayout {
            visible: dialog.plan.body === ProfilePlan.Editing
            Layout.fillWidth: true
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                Avatar {
                    objectName: "profile-face"
                    size: 56
                    name: dialog.plan.shownName
                    personIndex: dialog.form.face
                    picture: dialog.form.photo
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 2
                    Label {
                        objectName: "profile-shown-name"
                        Layout.fillWidth: true
                        text: dialog.plan.shownName
                        role: TextRole.Title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "profile-email"
                        visible: dialog.plan.email !== ""
                        Layout.fillWidth: true
                        text: dialog.plan.email
                        role: TextRole.Caption
                        elide: Text.ElideRight
                    }
                }
            }

            Row {
                spacing: 8
                PushButton {
                    objectName: "profile-photo"
                    implicitHeight: Theme.rem(1.875)
                    text: I18n.tr("Выбрать фото")
                    onClicked: dialog.form.choose_photo()
                }
                PushButton {
                    objectName: "profile-photo-remove"
                    visible: dialog.form.photo !== undefined && dialog.form.photo !== null
                    implicitHeight: Theme.rem(1.875)
                    style: ButtonStyle.Outline
                    text: I18n.tr("Удалить фото")
                    onClicked: dialog.form.remove_photo()
                }
            }

            ColumnLayout {
                objectName: "profile-colours"
                visible: dialog.plan.colours
                Layout.fillWidth: true
                spacing: 6
                ProfileCaption { text: I18n.tr("Цвет профиля") }
                Row {
                    spacing: 6
                    // fixed: the palette's colours
                    Repeater {
                        model: dialog.form.swatches
                        Item {
                            id: swatch
                            required property var modelData
                            objectName: modelData.id
                            width: 36
                            height: 36
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.accessible
                            readonly property color tone: Theme.personAt(modelData.colour)
                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: "transparent"
                                border.width: swatch.modelData.selected ? 2 : 0
                                border.color: swatch.tone
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 26
                                height: 26
                                radius: 13
                                color: swatch.tone
                                Icon {
                                    anchors.centerIn: parent
                                    visible: swatch.modelData.number < 0
                                    name: "sparkles"
                                    size: 14
                                    color: Theme.colors.onAccent
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: !swatch.modelData.selected
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: dialog.form.choose_colour(swatch.modelData.number)
                            }
                            Hint { text: swatch.modelData.label }
                        }
                    }
                }
                ProfileNote { text: I18n.tr("Обложка профиля и аватарка без фото. Этот цвет видят все.") }
            }

            LabeledField {
                label: I18n.tr("Имя")
                Layout.topMargin: 4
                spacing: 0
                fieldName: "profile-name"
                input: dialog.form.input
                enabled: !dialog.form.busy
            }

            ProfileCaption { text: I18n.tr("Как вас найти") }
            ProfileLine {
                objectName: "profile-username-row"
                Layout.fillWidth: true
                title: I18n.tr("Имя пользователя")
                value: dialog.plan.username
                PushButton {
                    objectName: "profile-username"
                    implicitHeight: Theme.rem(1.875)
                    text: dialog.plan.usernameButton
                    onClicked: dialog.form.open_username()
                }
            }
            ProfileLine {
                objectName: "profile-code-row"
                visible: dialog.plan.code !== ""
                Layout.fillWidth: true
                title: I18n.tr("Код для друзей")
                value: dialog.plan.code
                PushButton {
                    objectName: "profile-code-copy"
                    implicitHeight: Theme.rem(1.875)
                    text: I18n.tr("Скопировать")
                    onClicked: dialog.form.copy_code()
                }
            }
            ProfileNote { text: I18n.tr("Отправьте имя пользователя или код, чтобы вас добавили в друзья.") }
        }

        EditorFooter {
            Layout.topMargin: 0
            editor: dialog.form
            names: "profile-"
            actionText: I18n.tr("Сохранить")
        }
    }
}
