import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Cancelling the settings editor with changes: keep editing, drop them, or (when they may be sent) save.
KeepChanges {
    property GroupsState groups
    property QtObject edit
    objectName: "community-keep-prompt"
    names: "community-keep-"
    textName: "why"
    form: edit
    missing: I18n.tr("Чтобы сохранить, нужны название и подходящее имя ссылки.")
}
