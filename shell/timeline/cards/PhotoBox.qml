import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A single photo or one tile of an album: the tinted box while the picture loads, the picture covering
// the box once ready (a click opens it full size), "Повторить" after a failed download.
Rectangle {
    id: box
    required property CardsView cards
    required property var plan
    property bool tile: false
    property bool corner: false
    objectName: (tile ? "tile-" : "photo-") + plan.key
    implicitWidth: plan.width
    implicitHeight: plan.height
    radius: tile && !corner ? 0 : 10
    clip: true
    color: Theme.colors.faintTint
    Accessible.role: plan.state === PhotoPlan.Loading ? Accessible.Graphic : Accessible.Button
    Accessible.name: plan.label
    // The photo this box shows; when it goes or shows another one, a download under way stops.
    property string shown: ""
    onPlanChanged: {
        if (plan.key === shown)
            return
        const left = shown
        shown = plan.key
        if (left !== "")
            cards.left_photo(left)
    }
    Component.onDestruction: if (shown !== "" && cards) cards.left_photo(shown)

    Picture {
        anchors.fill: parent
        visible: box.plan.state === PhotoPlan.Ready
        image: box.plan.image
        fill: Picture.Cover
        radius: box.radius
    }
    // Made only for a failed download: an album makes many boxes at once.
    Loader {
        anchors.centerIn: parent
        active: box.plan.state === PhotoPlan.Failed
        sourceComponent: Label {
            role: TextRole.Caption
            text: box.plan.retry
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: box.plan.state !== PhotoPlan.Loading
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: box.plan.state === PhotoPlan.Ready ? box.cards.open_photo(box.plan.key)
                                                      : box.cards.retry_photo(box.plan.key)
    }
}
