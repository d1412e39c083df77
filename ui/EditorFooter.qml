import QtQuick
import Wemb.Ui

// The footer of an editor's dialog: "Отмена" and the save, both held (the leading buttons too) while a
// save is out, the save only while the editor can save, and the last failure over them. The form gives
// the names' prefix and the action's text, and adds its leading buttons.
ActionFooter {
    id: footer
    required property Editor editor
    // The parts are "<names>error", "<names>cancel" and "<names>save".
    property string names
    errorName: footer.names + "error"
    cancelName: footer.names + "cancel"
    actionName: footer.names + "save"
    error: footer.editor.failure
    leadingEnabled: !footer.editor.busy
    cancelEnabled: !footer.editor.busy
    actionEnabled: footer.editor.canSave
    busy: footer.editor.busy
    onCancelClicked: footer.editor.cancel()
    onActionClicked: footer.editor.save()
}
