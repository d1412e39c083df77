// The entries of the window's context menus, as the sidebar's and the group chat's menus build them,
// and the chat marks their plain entries set. QML draws a list of entries as it is; choosing one hands
// its action and arguments back to the area that made the menu.
#pragma once

#include "model/lists.hpp"
#include "model/store.hpp"
#include "ui/entries.hpp"
#include "ui/enums.hpp"

#include <QString>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace wemb::shell::menus {

// The kit's typed entry: the menus are drawn by its EntriesMenu.
using Entry = ui::MenuEntry;

// The building blocks of every menu. An entry hands back `action`, a value of its area's enum of actions.
Entry menu_entry(QString id, QString label, QString icon, int action, QVariantMap args, bool enabled);
template <ui::Enum Action>
Entry menu_item(QString id, QString label, QString icon, Action action, QVariantMap args = {},
                bool enabled = true) {
    return menu_entry(std::move(id), std::move(label), std::move(icon), int(action), std::move(args),
                      enabled);
}
// The entry that opens `entries`; it hands back nothing itself.
Entry submenu(QString id, QString label, QString icon);
Entry menu_separator();
// Adds a separator, unless the menu is empty or already ends in one.
void separate(std::vector<Entry> &menu);

// The new value of the mark a plain chat entry (pin, mute, read, unread, archive) sets on the chat as the
// menu saw it: a toggle turns, read and unread are set.
bool chat_mark(store::ChatFlag flag, const store::Chat &chat);

} // namespace wemb::shell::menus
