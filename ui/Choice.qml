import QtQuick
import QtQuick.Controls
import Wemb.Ui

// The kit's drop-down choice: a field with a chevron, its list in a themed card.
ComboBox {
    id: choice
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem(0.875)
    implicitHeight: Theme.rem(2)
    background: Rectangle {
        radius: 8
        color: choice.hovered ? Theme.colors.controlHover : Theme.colors.control
    }
    contentItem: Text {
        leftPadding: 10
        rightPadding: 28
        text: choice.displayText
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: Theme.colors.text
        font: choice.font
    }
    indicator: Icon {
        x: choice.width - width - 8
        y: (choice.height - height) / 2
        name: "chevron-down"
        size: 16
        color: Theme.colors.textSecondary
    }
    delegate: ItemDelegate {
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: Theme.rem(2)
        highlighted: choice.highlightedIndex === index
        contentItem: Text {
            leftPadding: 2
            text: modelData
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Theme.colors.text
            font: choice.font
        }
        background: Rectangle {
            radius: 6
            color: parent.highlighted ? Theme.colors.controlHover : "transparent"
        }
    }
    popup: Popup {
        id: list
        // No tooltip lies over the open list.
        Component.onCompleted: Popups.track(list)
        y: choice.height + 4
        width: choice.width
        height: Math.min(280, contentItem.implicitHeight + topPadding + bottomPadding)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: choice.popup.visible ? choice.delegateModel : null
            currentIndex: choice.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Scroller {}
        }
        background: Floating {
            radius: 10
        }
    }
}
