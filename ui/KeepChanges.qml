import QtQuick
import Wemb.Ui

// Cancelling an editor with changes: keep editing, drop them, or (when it can be saved) save them.
// `form` answers keep_editing(), keep_drop() and keep_save(); `names` prefixes the controls' names.
DiscardDialog {
    id: dialog
    property QtObject form
    // Why it cannot be saved as it stands.
    property string missing
    names: "keep-"
    title: I18n.tr("Сохранить изменения?")
    text: savable ? "" : missing
    textName: "unsaved"
    cancelName: "editing"
    cancelText: I18n.tr("Продолжить правку")
    actionStyle: savable ? ButtonStyle.Primary : ButtonStyle.Secondary
    onKept: form.keep_editing()
    onDropped: form.keep_drop()
    onSaved: form.keep_save()
}
