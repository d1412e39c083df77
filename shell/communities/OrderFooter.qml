import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// The footer of a community form: "Отмена" closes it, the save button runs the form's save.
FormFooter {
    id: footer
    required property var form
    required property string saveId
    Layout.topMargin: 8
    PushButton {
        objectName: "order-cancel"
        text: I18n.tr("Отмена")
        onClicked: footer.form.cancel()
    }
    PushButton {
        objectName: footer.saveId
        style: ButtonStyle.Primary
        text: I18n.tr("Сохранить")
        onClicked: footer.form.save()
    }
}
