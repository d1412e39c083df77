import QtQuick
import Wemb.Ui

// The footer of an editor's dialog: "Отмена" and the save, both held (the leading buttons too) while a
// save is out, the save only while the editor can save, the last failure over them, and at the left the
// removal while the editor offers one. The form gives the names' prefix and the buttons' texts.
ActionFooter {
    id: footer
    required property Editor editor
    // The parts are "<names>error", "<names>cancel" and "<names>save".
    property string names
    property alias removeName: removal.objectName
    property alias removeText: removal.text
    property alias removeStyle: removal.style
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
    leading: PushButton {
        id: removal
        visible: footer.editor.removable
        style: ButtonStyle.Outline
        onClicked: footer.editor.remove()
    }
}
