import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// Cancelling the group editor with changes; it can be saved only with a title.
KeepChanges {
    property GroupsState groups
    property bool titled
    objectName: "keep-prompt"
    savable: titled
    missing: I18n.tr("Чтобы сохранить, нужно название группы.")
}
