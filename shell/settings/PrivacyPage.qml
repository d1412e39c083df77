import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The Privacy tab: the account's privacy on the chat server, each row once its value is known, and the
// blocked people.
Column {
    id: page
    property PrivacySettings view
    readonly property int revision: view.revision
    readonly property var presence: view.privacy_switch(PrivacySwitch.Presence, revision)
    readonly property var hideName: view.privacy_switch(PrivacySwitch.HideName, revision)
    readonly property var messages: view.privacy_row(PrivacyRow.Messages, revision)
    readonly property var groups: view.privacy_row(PrivacyRow.Groups, revision)
    readonly property var calls: view.privacy_row(PrivacyRow.Calls, revision)
    spacing: 6

    Loader {
        width: page.width
        active: page.presence !== null && page.presence !== undefined
        visible: active
        sourceComponent: Column {
            spacing: 6
            Section {
                width: parent.width
                SettingSwitch {
                    objectName: "presence"
                    title: I18n.tr("Показывать время в сети")
                    value: page.presence === true
                    onAsked: on => page.view.set_privacy_switch(PrivacySwitch.Presence, on)
                }
            }
            Footnote {
                width: parent.width
                text: I18n.tr("Собеседники в чатах видят, что вы в сети и когда заходили. Если скрыть своё время, чужое тоже не будет видно.")
            }
        }
    }
    Loader {
        width: page.width
        active: page.hideName !== null && page.hideName !== undefined
        visible: active
        sourceComponent: Column {
            spacing: 6
            Section {
                width: parent.width
                SettingSwitch {
                    objectName: "hide-name"
                    title: I18n.tr("Скрывать имя от не друзей")
                    value: page.hideName === true
                    onAsked: on => page.view.set_privacy_switch(PrivacySwitch.HideName, on)
                }
            }
            Footnote {
                width: parent.width
                text: I18n.tr("Кто не в друзьях, увидит в чатах и поиске вместо имени ваше имя пользователя, а если его нет — «Скрытый пользователь».")
            }
        }
    }
    Section {
        width: page.width
        PrivacyChoiceRow {
            objectName: "messages"
            visible: page.messages !== null && page.messages !== undefined
            height: visible ? implicitHeight : 0
            title: I18n.tr("Кто может мне писать")
            plan: page.messages || ({options: [], selected: -1, hint: ""})
            onPicked: value => page.view.set_privacy_choice(PrivacyRow.Messages, value)
        }
        PrivacyChoiceRow {
            objectName: "groups"
            visible: page.groups !== null && page.groups !== undefined
            height: visible ? implicitHeight : 0
            title: I18n.tr("Кто может добавлять меня в группы")
            plan: page.groups || ({options: [], selected: -1, hint: ""})
            onPicked: value => page.view.set_privacy_choice(PrivacyRow.Groups, value)
        }
        PrivacyChoiceRow {
            objectName: "calls"
            visible: page.calls !== null && page.calls !== undefined
            height: visible ? implicitHeight : 0
            title: I18n.tr("Кто может мне звонить")
            plan: page.calls || ({options: [], selected: -1, hint: ""})
            onPicked: value => page.view.set_privacy_choice(PrivacyRow.Calls, value)
        }
        LinkRow {
            objectName: "blocked"
            title: I18n.tr("Заблокированные")
            leading: BadgeIcon { name: "ban"; color: Theme.colors.badgeDanger }
            value: page.view.blocked(page.revision)
            onClicked: page.view.show_blocked()
        }
    }
}
