import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The usual end of a form: "Отмена" and the form's action, in the primary style unless set otherwise.
FormFooter {
    id: footer
    property alias cancelName: cancel.objectName
    property alias cancelText: cancel.text
    property alias cancelEnabled: cancel.enabled
    property alias cancelVisible: cancel.visible
    property alias actionName: action.objectName
    property alias actionText: action.text
    property alias actionStyle: action.style
    property alias actionEnabled: action.enabled
    property alias actionVisible: action.visible
    property alias busy: action.busy
    signal cancelClicked()
    signal actionClicked()
    Layout.topMargin: 8

    PushButton {
        id: cancel
        text: I18n.tr("Отмена")
        onClicked: footer.cancelClicked()
    }
    PushButton {
        id: action
        style: ButtonStyle.Primary
        onClicked: footer.actionClicked()
    }
}
