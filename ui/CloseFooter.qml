import QtQuick
import Wemb.Ui

// The end of a dialog that only shows: one button that closes it, "Закрыть" unless said.
FormFooter {
    id: footer
    property alias closeName: close.objectName
    property alias closeText: close.text
    signal closeClicked()

    PushButton {
        id: close
        text: I18n.tr("Закрыть")
        onClicked: footer.closeClicked()
    }
}
