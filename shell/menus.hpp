// The entries of the window's context menus, as the sidebar's and the group chat's menus build them,
// and the chat marks their plain entries set. QML draws a list of entries as it is; choosing one hands
// its action and arguments back to the area that made the menu.
#pragma once

#include "model/lists.hpp"
#include "model/store.hpp"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell::menus {

struct Entry {
    // A heading is a caption over the entries after it; it does nothing.
    enum class Kind { Item, Danger, Separator, Submenu, Report, Heading };
    Kind kind = Kind::Item;
    QString id;
    QString label;
    QString icon;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    // What choosing it does, with its arguments.
    QString action;
    QVariantMap args;
    std::vector<Entry> entries;
    bool operator==(const Entry &) const = default;
};

// The building blocks of every menu.
Entry menu_item(QString id, QString label, QString icon, QString action, QVariantMap args = {},
                bool enabled = true);
Entry menu_separator();
// Adds a separator, unless the menu is empty or already ends in one.
void separate(std::vector<Entry> &menu);

// The mark a plain chat entry ("pin", "mute", "read", "unread", "archive") sets on the chat as the menu
// saw it, and its new value; none for any other action.
std::optional<std::pair<store::ChatFlag, bool>> chat_change(const QString &action, const store::Chat &chat);

// The entries as QML reads them: [{kind, id, label, icon, enabled, checkable, checked, action, args,
// entries}].
QVariantList to_variant(const std::vector<Entry> &entries);

} // namespace wemb::shell::menus
