#include "shell/sidebar/listing.hpp"

#include "model/store_text.hpp"

#include <algorithm>

namespace wemb::shell::sidebar {

namespace {

bool contains(const std::vector<std::int64_t> &ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::vector<Folder> folders_of(const store::Lists &lists) {
    return lists.folders;
}

bool has_unread(const store::Chat &chat) {
    return chat.unread > 0 || chat.marked_unread;
}

bool in_folder(const store::Chat &chat, const Folder &folder) {
    return contains(folder.conversation_ids, chat.id) && !(folder.exclude_muted && chat.is_muted) &&
           !(folder.exclude_read && !has_unread(chat));
}

const Folder *find_folder(const std::vector<Folder> &folders, std::int64_t id) {
    for (const auto &f : folders)
        if (f.id == id)
            return &f;
    return nullptr;
}

Tab effective_tab(const Tab &tab, const std::vector<Folder> &folders) {
    if (!tab || *tab == kPersonal || *tab == kGroups)
        return tab;
    return find_folder(folders, *tab) ? tab : std::nullopt;
}

bool in_tab(const store::Chat &chat, const Tab &tab, const std::vector<Folder> &folders) {
    if (!tab)
        return true;
    if (*tab == kPersonal)
        return !chat.is_group;
    if (*tab == kGroups)
        return chat.is_group;
    const Folder *folder = find_folder(folders, *tab);
    return folder && in_folder(chat, *folder);
}

Listing list(const ListInput &in) {
    using store::text::tr;
    const auto &chats = *in.chats;
    const auto &archived = *in.archived;
    const auto &folders = *in.folders;
    Listing out;
    const QString search = in.search.toLower();
    out.searching = !search.isEmpty();
    out.archive_view = in.archive_open && !out.searching && !archived.empty();
    if (!out.searching && !out.archive_view && in.tab)
        if (const Folder *f = find_folder(folders, *in.tab))
            out.folder = *f;

    // Each chat is read once, and whether any is a group (for the tab strip, never shown while searching
    // or in the archive) is seen on the way: with a hundred thousand chats each pass counts.
    bool has_group = false;
    const auto take = [&](const store::Chat &chat) {
        out.chats.push_back(&chat);
        out.ids.push_back(chat.id);
    };
    if (out.searching) {
        for (const auto *list : {&chats, &archived})
            for (const auto &chat : *list)
                if (chat.name.toLower().contains(search))
                    take(chat);
    } else if (out.archive_view) {
        out.chats.reserve(archived.size());
        out.ids.reserve(archived.size());
        for (const auto &chat : archived)
            take(chat);
    } else if (out.folder) {
        for (const auto &chat : chats) {
            has_group = has_group || chat.is_group;
            if (in_folder(chat, *out.folder))
                take(chat);
        }
    } else {
        const bool personal = in.tab == kPersonal, groups = in.tab == kGroups;
        out.chats.reserve(chats.size());
        out.ids.reserve(chats.size());
        for (const auto &chat : chats) {
            has_group = has_group || chat.is_group;
            if (chat.is_saved)
                continue;
            if ((personal && chat.is_group) || (groups && !chat.is_group))
                continue;
            take(chat);
        }
        out.archive_row = !personal && !groups && !archived.empty();
    }

    out.tab_strip = !out.searching && !in.archive_open && (has_group || !folders.empty());

    if (out.archive_view) {
        out.heading = Listing::Heading::Archive;
        out.title = tr("Архив");
    } else if (!out.searching || !out.chats.empty()) {
        out.heading = Listing::Heading::Chats;
        out.title = out.folder ? out.folder->name : tr("Чаты");
        out.edit_folder = out.folder.has_value();
        out.new_chat = !out.folder && !out.searching;
    } else {
        out.heading = Listing::Heading::Spacer;
    }
    out.first_chat = out.chats.empty() && !out.searching && !out.folder && !out.archive_row;
    out.empty_folder = out.folder && out.chats.empty();
    return out;
}

std::vector<std::int64_t> unread_of(const std::vector<const store::Chat *> &chats) {
    std::vector<std::int64_t> out;
    for (const auto *chat : chats)
        if (has_unread(*chat))
            out.push_back(chat->id);
    return out;
}

std::optional<std::vector<std::int64_t>> moved(std::vector<std::int64_t> order, std::int64_t folder,
                                               int step) {
    const auto at = std::find(order.begin(), order.end(), folder);
    if (at == order.end())
        return std::nullopt;
    const auto i = at - order.begin();
    const auto target = i + step;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(order.size()))
        return std::nullopt;
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(target)]);
    return order;
}

std::vector<TabInfo> tabs(const std::vector<Folder> &folders, const Tab &tab) {
    using store::text::tr;
    std::vector<std::int64_t> order;
    for (const auto &f : folders)
        order.push_back(f.id);
    const Tab shown = effective_tab(tab, folders);
    std::vector<TabInfo> out;
    auto add = [&](Tab key, QString label) {
        TabInfo info;
        info.key = key;
        info.label = std::move(label);
        info.id = QStringLiteral("folder-%1").arg(key.value_or(0));
        info.selected = key == shown;
        if (key && *key != kPersonal && *key != kGroups) {
            if (const Folder *f = find_folder(folders, *key)) {
                info.folder = *f;
                info.left = moved(order, f->id, -1);
                info.right = moved(order, f->id, +1);
            }
        }
        info.may_create = folders.size() < kMostFolders;
        out.push_back(std::move(info));
    };
    add(std::nullopt, tr("Все"));
    add(kPersonal, tr("Личные"));
    add(kGroups, tr("Группы"));
    for (const auto &f : folders)
        add(f.id, f.name);
    return out;
}

std::vector<std::int64_t> tab_unread(const std::vector<store::Chat> &chats, const Tab &tab,
                                     const std::vector<Folder> &folders) {
    std::vector<std::int64_t> out;
    for (const auto &chat : chats)
        if (has_unread(chat) && in_tab(chat, tab, folders))
            out.push_back(chat.id);
    return out;
}

} // namespace wemb::shell::sidebar
