import QtQuick
import QtQuick.Controls
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// A person's menu in a voice channel or a call: the name, the local choices, the volume sliders and,
// for moderators, the requests to the server; built from the items of `source`.
ContextMenu {
    id: menu
    property PersonMenu source

    Component { id: nameItem; PersonMenuName {} }
    Component { id: actionItem; MenuEntry {} }
    Component { id: volumeItem; VolumeEntry {} }
    Component { id: submenu; EntrySubmenu {} }

    function fill(target, list) {
        for (const item of list) {
            if (item.kind === PersonMenuItem.Label) {
                target.addEntry(nameItem, { objectName: item.id, text: item.label })
            } else if (item.kind === PersonMenuItem.Volume) {
                target.addEntry(volumeItem, { objectName: item.id, volume: menu.source.volume(item.action) })
            } else if (item.kind === PersonMenuItem.Submenu) {
                const sub = submenu.createObject(target, { title: item.label, objectName: item.id })
                fill(sub, item.items)
                target.addMenu(sub)
            } else {
                const entry = target.addEntry(actionItem, { objectName: item.id, text: item.label })
                entry.triggered.connect(() => menu.source.choose(item.action, item.channel))
            }
        }
    }

    onSourceChanged: if (source) fill(menu, source.items)
    onClosed: destroy()
}
