import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The Account tab: the sign-in e-mail and password, the active sessions, the data's export and the
// account's deletion, then the sign-out button of the window.
Column {
    id: page
    property AccountSettings view
    property AccountDevices devices
    readonly property int revision: view.revision
    readonly property accountPlan plan: view.account(revision)
    readonly property var sessions: devices ? devices.plan(devices.revision) : null
    spacing: 20

    Column {
        width: page.width
        spacing: 6
        visible: page.devices !== null

        Label { role: TextRole.Label; text: I18n.tr("Вход") }
        AccountLine {
            objectName: "account-email-row"
            width: page.width
            title: I18n.tr("Почта")
            value: page.plan.email
            PushButton {
                objectName: "account-email"
                implicitHeight: Theme.rem(1.875)
                textRole: TextRole.Label
                text: page.plan.emailButton
                onClicked: page.view.change_email()
            }
        }
        AccountLine {
            objectName: "account-password-row"
            visible: page.plan.password
            width: page.width
            title: I18n.tr("Пароль")
            value: "••••••••"
            PushButton {
                objectName: "account-password"
                implicitHeight: Theme.rem(1.875)
                textRole: TextRole.Label
                text: I18n.tr("Сменить")
                onClicked: page.view.change_password(page.devices)
            }
        }
        Label { role: TextRole.Label; topPadding: 12; text: I18n.tr("Активные сеансы") }
        Note { width: page.width; text: I18n.tr("Если не узнаёте устройство, завершите его сессию и смените пароль.") }
        Item {
            visible: page.sessions !== null && page.sessions.state === SessionsPlan.Loading
            width: page.width
            height: visible ? spinner.height + 32 : 0
            Spinner { id: spinner; anchors.centerIn: parent; running: parent.visible; width: 24; height: 24 }
        }
        Note {
            objectName: "devices-failure"
            visible: page.sessions !== null && page.sessions.state === SessionsPlan.Failed
            width: page.width
            topPadding: 8
            bottomPadding: 8
            text: page.sessions ? page.sessions.failure : ""
        }
        Column {
            visible: page.sessions !== null && page.sessions.state === SessionsPlan.Listed
            width: page.width
            spacing: 2
            Section {
                width: page.width
                Column {
                    // capped: kSessionRows, the sessions the tab lists
                    Repeater {
                        model: page.sessions ? page.sessions.rows : []
                        DeviceRow {
                            required property var modelData
                            width: page.width
                            row: modelData
                            onEnd: page.view.ask_end(page.devices, modelData.id, modelData.title)
                        }
                    }
                }
            }
            Note {
                objectName: "devices-none"
                visible: page.sessions !== null && page.sessions.others === 0
                width: page.width
                topPadding: 6
                text: I18n.tr("Других устройств нет. Когда вы войдёте в Wemb на другом устройстве, оно появится здесь.")
            }
            Item { width: 1; height: 8; visible: endOthers.visible }
            Section {
                id: endOthers
                visible: page.sessions !== null && page.sessions.others > 0
                width: page.width
                LinkRow {
                    objectName: "devices-end-others"
                    title: I18n.tr("Завершить все другие сеансы")
                    danger: true
                    icon: ""
                    onClicked: page.view.ask_end_others(page.devices, page.sessions.others)
                }
            }
        }
        Label { role: TextRole.Label; topPadding: 12; text: I18n.tr("Ваши данные") }
        Section {
            width: page.width
            LinkRow {
                objectName: "account-export"
                title: I18n.tr("Экспортировать данные")
                accent: true
                icon: ""
                onClicked: page.view.export_data()
            }
            LinkRow {
                objectName: "account-delete"
                title: I18n.tr("Удалить аккаунт")
                danger: true
                icon: ""
                onClicked: page.view.ask_delete_account()
            }
        }
        Note { width: page.width; text: I18n.tr("Копия — файл JSON с профилем, друзьями и настройками. Удаление нельзя отменить.") }
    }
    Section {
        width: page.width
        LinkRow {
            objectName: "leave"
            title: I18n.tr("Выйти из аккаунта")
            danger: true
            icon: ""
            onClicked: page.view.sign_out()
        }
    }
}
