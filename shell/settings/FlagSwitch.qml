import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// A switch of one of the general settings' flags, named by its objectName, with its badge.
SettingSwitch {
    id: row
    required property GeneralSettings view
    property string badge
    property color badgeColor
    leading: BadgeIcon { name: row.badge; color: row.badgeColor }
    value: view.flag(objectName, view.revision)
    onAsked: on => view.set_flag(objectName, on)
}
