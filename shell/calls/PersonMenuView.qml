import QtQuick
import Wemb.Ui
import Wemb.Shell.Calls

// A person's menu in a voice channel or a call: the name, the local choices, the volume sliders and,
// for moderators, the requests to the server; built from the entries of `source` once it is set.
EntriesMenu {
    id: menu
    property PersonMenu source
    once: true
    // The name, in a larger look than the kit's headings.
    heading: Component {
        PersonMenuName {
            required property var entry
            text: entry.text
        }
    }
    // The volume sliders of the voice and the screen share.
    custom: Component {
        VolumeEntry {
            required property var entry
            objectName: entry.id
            volume: menu.source.volume(entry.action)
        }
    }

    onChosen: (entry) => source.choose(entry.action, entry.args.channel || "")
    onSourceChanged: if (source) fill(menu, source.items)
}
