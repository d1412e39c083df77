import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// A form's single-line field under its caption, as one item of the form's layout. `fieldName` names
// the field itself, where tests and focus find it; disabling the whole disables the field.
ColumnLayout {
    id: labeled
    property alias label: caption.text
    property alias fieldName: field.objectName
    required property TextInput input
    Layout.fillWidth: true
    spacing: 6
    FieldLabel {
        id: caption
        Layout.fillWidth: true
    }
    Field {
        id: field
        Layout.fillWidth: true
        input: labeled.input
    }
}
