import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// The footer of a community form: "Отмена" closes it, the save button runs the form's save.
ActionFooter {
    id: footer
    required property var form
    required property string saveId
    cancelName: "order-cancel"
    actionName: footer.saveId
    actionText: I18n.tr("Сохранить")
    onCancelClicked: footer.form.cancel()
    onActionClicked: footer.form.save()
}
