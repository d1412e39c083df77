// The entries of the sidebar's context menus (a chat, a folder tab, the chats heading) and the chat
// requests their plain entries send. QML draws a list of entries as it is; choosing one hands its action
// and arguments back to the sidebar.
#pragma once

#include "model/lists.hpp"
#include "proto/records.hpp"
#include "shell/sidebar/listing.hpp"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::sidebar {

namespace v1 = wemb_proto::v1;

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

// The building blocks of every sidebar menu.
Entry menu_item(QString id, QString label, QString icon, QString action, QVariantMap args = {},
                bool enabled = true);
Entry menu_separator();
// Adds a separator, unless the menu is empty or already ends in one.
void separate(std::vector<Entry> &menu);

// The auto-delete lengths the menu offers, in seconds.
inline constexpr std::uint32_t kAutoDelete[] = {0, 86400, 604800, 2592000};

std::vector<Entry> chat_menu(const store::Chat &chat, const std::vector<Folder> &folders,
                             const store::Connection &connection, bool reports);
std::vector<Entry> tab_menu(const TabInfo &tab, std::size_t folder_count);
std::vector<Entry> heading_menu(const std::vector<std::int64_t> &unread);

// The mark a plain chat entry ("pin", "mute", "read", "unread", "archive") sets on the chat as the menu
// saw it, and its new value; none for any other action.
std::optional<std::pair<store::ChatFlag, bool>> chat_change(const QString &action, const store::Chat &chat);

// The entries as QML reads them: [{kind, id, label, icon, enabled, checkable, checked, action, args,
// entries}].
QVariantList to_variant(const std::vector<Entry> &entries);

} // namespace wemb::shell::sidebar
