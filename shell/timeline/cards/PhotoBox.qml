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
    // The plan is new at every change of the store; what the box draws follows these, which change only
    // when their values do, so a plan that brings nothing new costs the box these few reads.
    readonly property string key: plan.key
    readonly property int photoState: plan.state
    readonly property string label: plan.label
    objectName: (tile ? "tile-" : "photo-") + key
    // The widest the bubble lets it be: a narrower chat scales the box down whole rather than cut it.
    property real most: plan.width
    implicitWidth: Math.min(plan.width, most)
    implicitHeight: plan.width > 0 ? plan.height * implicitWidth / plan.width : plan.height
    radius: tile && !corner ? 0 : 10
    clip: true
    color: Theme.colors.faintTint
    Accessible.role: photoState === PhotoPlan.Loading ? Accessible.Graphic : Accessible.Button
    Accessible.name: label
    // The photo this box shows; when it goes or shows another one, a download under way stops.
    property string shown: ""
    onKeyChanged: {
        const left = shown
        shown = key
        if (left !== "")
            cards.left_photo(left)
    }
    Component.onCompleted: shown = key
    Component.onDestruction: if (shown !== "" && cards) cards.left_photo(shown)

    Picture {
        anchors.fill: parent
        visible: box.photoState === PhotoPlan.Ready
        image: box.plan.image
        fill: Picture.Cover
        radius: box.radius
    }
    // Made only for a failed download: an album makes many boxes at once.
    Loader {
        anchors.centerIn: parent
        active: box.photoState === PhotoPlan.Failed
        sourceComponent: Label {
            role: TextRole.Caption
            text: box.plan.retry
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: box.photoState !== PhotoPlan.Loading
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: box.photoState === PhotoPlan.Ready ? box.cards.open_photo(box.key)
                                                      : box.cards.retry_photo(box.key)
    }
}
