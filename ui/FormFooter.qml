import QtQuick
import QtQuick.Layouts
import Wemb.Ui

// The end of a form: its error text, when there is one, over its buttons at the right, the primary
// last, and any `leading` buttons at the left. Enter in the form's dialog presses `primary` while it
// can be pressed; Escape stays the dialog stack's (the dialog's `escapable` decides).
ColumnLayout {
    id: footer
    property string error
    // Tests and the form's other parts find the error text by this name.
    property string errorName: objectName !== "" ? objectName + "-failure" : ""
    // The button Enter presses; none for a footer that Enter leaves alone (a confirmation's).
    property PushButton primary: null
    default property alias buttons: row.data
    property alias leading: lead.data
    property alias leadingEnabled: lead.enabled
    Layout.fillWidth: true
    spacing: 8

    Label {
        objectName: footer.errorName
        visible: footer.error !== ""
        Layout.fillWidth: true
        role: TextRole.Error
        wrapMode: Text.Wrap
        text: footer.error
    }
    RowLayout {
        id: row
        Layout.fillWidth: true
        spacing: 8
        // Grows only where a leading item fills (a wrapping note); the filler keeps the buttons right.
        RowLayout {
            id: lead
            Layout.fillWidth: true
            spacing: 8
        }
        Item { Layout.fillWidth: true }
    }
    ReturnKey {
        from: footer
        enabled: footer.primary !== null && footer.primary.visible && footer.primary.enabled && !footer.primary.busy
        onPressed: footer.primary.clicked()
    }
}
