import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The Notifications tab: system notifications of new messages, and whether they show the text.
Column {
    id: page
    property GeneralSettings view
    readonly property int revision: view.revision

    Section {
        width: page.width
        SettingSwitch {
            objectName: "notifications"
            title: I18n.tr("О новых сообщениях")
            leading: BadgeIcon { name: "bell"; color: Theme.colors.badgeDanger }
            value: page.view.flag("notifications", page.revision)
            onAsked: on => page.view.set_flag("notifications", on)
        }
        SettingSwitch {
            objectName: "previews"
            title: I18n.tr("Показывать текст сообщения")
            leading: BadgeIcon { name: "message-square"; color: Theme.colors.badgeWarning }
            value: page.view.flag("previews", page.revision)
            onAsked: on => page.view.set_flag("previews", on)
        }
    }
}
