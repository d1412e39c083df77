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
        FlagSwitch {
            objectName: "notifications"
            which: GeneralSettings.Notifications
            view: page.view
            title: I18n.tr("О новых сообщениях")
            badge: "bell"
            badgeColor: Theme.colors.badgeDanger
        }
        FlagSwitch {
            objectName: "previews"
            which: GeneralSettings.Previews
            view: page.view
            title: I18n.tr("Показывать текст сообщения")
            badge: "message-square"
            badgeColor: Theme.colors.badgeWarning
        }
    }
}
