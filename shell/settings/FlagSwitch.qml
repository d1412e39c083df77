import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// A switch of one of the general settings' flags, named by a GeneralSettings.Flag, with its badge.
SettingSwitch {
    id: row
    required property GeneralSettings view
    required property int which
    property string badge
    property color badgeColor
    leading: BadgeIcon { name: row.badge; color: row.badgeColor }
    value: view.flag(which, view.revision)
    onAsked: on => view.set_flag(which, on)
}
