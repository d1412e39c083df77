import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Profiles

// Cancelling the own profile with a changed name; it can be saved only with a name.
KeepChanges {
    property ProfilesState profiles
    property bool named
    objectName: "profile-keep"
    names: "profile-keep-"
    savable: named
    missing: I18n.tr("Введите имя.")
}
