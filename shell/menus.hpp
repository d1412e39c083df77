// The entries of the window's context menus, as the sidebar's and the group chat's menus build them,
// and the chat marks their plain entries set. QML draws a list of entries as it is; choosing one hands
// its action and arguments back to the area that made the menu.
#pragma once

#include "model/lists.hpp"
#include "model/store.hpp"
#include "ui/entries.hpp"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell::menus {

// The kit's typed entry: the menus are drawn by its EntriesMenu.
using Entry = ui::MenuEntry;

// The building blocks of every menu.
Entry menu_item(QString id, QString label, QString icon, QString action, QVariantMap args = {},
                bool enabled = true);
Entry menu_separator();
// Adds a separator, unless the menu is empty or already ends in one.
void separate(std::vector<Entry> &menu);

// The mark a plain chat entry ("pin", "mute", "read", "unread", "archive") sets on the chat as the menu
// saw it, and its new value; none for any other action.
std::optional<std::pair<store::ChatFlag, bool>> chat_change(const QString &action, const store::Chat &chat);

} // namespace wemb::shell::menus
