import QtQuick
import Wemb.Ui

// The signed-in window until the main window shell is here: the store's chats.
Rectangle {
    id: root
    objectName: "placeholder"
    required property var shell
    color: Theme.colors.window

    Rectangle {
        id: list
        objectName: "chats"
        width: Theme.rem(22)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.colors.panel

        ListView {
            id: chats
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            spacing: 2
            model: root.shell ? root.shell.chats : null
            delegate: Rectangle {
                id: row
                required property var model
                objectName: row.model.key
                width: ListView.view.width
                height: Theme.rem(3.5)
                radius: 10
                color: "transparent"
                Accessible.name: row.model.name
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    spacing: 10
                    Avatar { name: row.model.name; personIndex: row.model.face; size: 40 }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: list.width - 92
                        Text {
                            width: parent.width
                            text: row.model.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.colors.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.rem(0.9375)
                            font.weight: Font.DemiBold
                        }
                        Label {
                            role: TextRole.Caption
                            width: parent.width
                            text: row.model.preview
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: list.width / 2
        spacing: 16
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 48
            color: Theme.colors.accent
            Picture { anchors.centerIn: parent; width: 56; height: 56; source: "wemb/bird.svg"; tint: Theme.colors.onAccent; fill: Picture.Contain }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.shell !== null && root.shell.demo
            text: I18n.tr("Демонстрация: вымышленные данные.")
            textFormat: Text.PlainText
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.9375)
        }
    }
}
