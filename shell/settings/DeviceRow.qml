import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// One session of the account: its device, when it was active (or "Это устройство"), its details, and
// "Завершить" for every session but this one.
Item {
    id: device
    property var row
    signal end()
    objectName: "device-" + row.id
    implicitHeight: layout.implicitHeight + 20

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2
            Label {
                role: TextRole.Name
                Layout.fillWidth: true
                text: device.row.title
                elide: Text.ElideRight
            }
            Label {
                objectName: device.objectName + "-activity"
                role: TextRole.Caption
                Layout.fillWidth: true
                text: device.row.activity
                color: device.row.current ? Theme.colors.success : Theme.colors.textMuted
            }
            Label {
                objectName: device.objectName + "-details"
                Layout.fillWidth: true
                text: device.row.details
                role: TextRole.Caption
                elide: Text.ElideRight
            }
        }
        PushButton {
            objectName: "device-end-" + device.row.id
            visible: !device.row.current
            implicitHeight: Theme.rem(1.875)
            textRole: TextRole.Label
            text: I18n.tr("Завершить")
            onClicked: device.end()
        }
    }
}
