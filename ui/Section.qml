import QtQuick
import Wemb.Ui

// A titled card of rows with hairlines between them.
Column {
    id: section
    property string title
    default property list<Item> rows
    spacing: 6

    Label {
        objectName: "section-" + section.title
        role: TextRole.Heading
        visible: section.title !== ""
        leftPadding: 12
        text: section.title
    }

    Rectangle {
        objectName: "section-card"
        width: parent.width
        height: body.height
        radius: 16
        clip: true
        color: Theme.colors.tint

        Column {
            id: body
            width: parent.width

            // fixed: the rows a form section is given
            Repeater {
                model: section.rows
                Item {
                    id: wrapper
                    required property Item modelData
                    required property int index
                    width: body.width
                    height: modelData.height

                    Item {
                        id: holder
                        width: parent.width
                        height: wrapper.modelData.height
                        children: [wrapper.modelData]
                        Component.onCompleted: wrapper.modelData.width = Qt.binding(() => holder.width)
                    }

                    Rectangle {
                        objectName: "section-divider"
                        visible: wrapper.index < section.rows.length - 1
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.colors.line
                    }
                }
            }
        }
    }
}
