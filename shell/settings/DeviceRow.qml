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
            Text {
                Layout.fillWidth: true
                text: device.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.875)
                font.weight: Font.Medium
            }
            Text {
                objectName: device.objectName + "-activity"
                Layout.fillWidth: true
                text: device.row.activity
                textFormat: Text.PlainText
                color: device.row.current ? Theme.colors.success : Theme.colors.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.8125)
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
            font.pixelSize: Theme.rem(0.8125)
            text: I18n.tr("Завершить")
            onClicked: device.end()
        }
    }
}
