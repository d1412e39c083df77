import QtQuick
import Wemb.Ui
import Wemb.Shell.Calls

// A person's menu in a voice channel or a call: the name, the local choices, the volume sliders and,
// for moderators, the requests to the server; built from the entries of `source` once it is set.
EntriesMenu {
    id: menu
    property PersonMenu source
    once: true
    // The name ("name") and the volume sliders ("voice", "screen").
    custom: Component {
        // Sized by its entry: the menu is as wide as its widest entry, then sets the width.
        Item {
            id: custom
            required property var entry
            implicitWidth: shown.item ? shown.item.implicitWidth : 0
            implicitHeight: shown.item ? shown.item.implicitHeight : 0
            Loader {
                id: shown
                anchors.fill: parent
                sourceComponent: custom.entry.action === "name" ? nameItem : volumeItem
                onLoaded: item.objectName = custom.entry.id
            }
            Component { id: nameItem; PersonMenuName { text: custom.entry.text } }
            Component { id: volumeItem; VolumeEntry { volume: menu.source.volume(custom.entry.action) } }
        }
    }

    onChosen: (entry) => source.choose(entry.action, entry.args.channel || 0)
    onSourceChanged: if (source) fill(menu, source.items)
}
