#include "shell/sidebar/listing.hpp"

#include "base/ahead.hpp"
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

namespace {

// Whether a chat of the followed list is listed outside a search: in the folder shown, else in the tab.
bool listed(const store::Chat &chat, const Listing &l, const Tab &tab) {
    if (l.archive_view)
        return true;
    if (l.folder)
        return in_folder(chat, *l.folder);
    if (chat.is_saved)
        return false;
    if (tab == kPersonal)
        return !chat.is_group;
    if (tab == kGroups)
        return chat.is_group;
    return true;
}

// The listing's flags, heading and notes from its chats.
void settle(Listing &out, const ListInput &in) {
    using store::text::tr;
    if (!out.searching && !out.archive_view && !out.folder)
        out.archive_row = in.tab != kPersonal && in.tab != kGroups && !in.archived->empty();
    out.tab_strip = !out.searching && !in.archive_open && (out.groups > 0 || !in.folders->empty());
    out.edit_folder = out.new_chat = false;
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
}

} // namespace

Listing list(const ListInput &in) {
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

    const auto take = [&](const store::Chat &chat, std::size_t place) {
        out.chats.push_back(&chat);
        out.ids.push_back(chat.id);
        out.places.push_back(place);
    };
    if (out.searching) {
        for (const auto *list : {&chats, &archived})
            for (std::size_t i = 0; i < list->size(); ++i)
                if ((*list)[i].name.toLower().contains(search))
                    take((*list)[i], i);
        settle(out, in);
        return out;
    }
    // Each chat is read once, and which are groups (for the tab strip, never shown while searching or in
    // the archive) is seen on the way: with a hundred thousand chats each pass counts.
    const auto &from = out.archive_view ? archived : chats;
    out.rows = from.size();
    out.base = from.data();
    if (!out.folder) {
        out.chats.reserve(from.size());
        out.ids.reserve(from.size());
        out.places.reserve(from.size());
    }
    if (!out.archive_view)
        out.grouped.resize(chats.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        wemb_base::read_ahead(from, i, from.size(), &store::Chat::is_group);
        const store::Chat &chat = from[i];
        if (!out.archive_view && chat.is_group) {
            out.grouped[i] = true;
            ++out.groups;
        }
        if (listed(chat, out, in.tab))
            take(chat, i);
    }
    settle(out, in);
    return out;
}

std::optional<std::vector<Listed>> follow(Listing &listing, const ListInput &in, const store::Batched &chats,
                                          const store::Batched &archived) {
    if (listing.searching || (listing.archive_view && in.archived->empty()))
        return std::nullopt;
    const store::Batched &batched = listing.archive_view ? archived : chats;
    const auto &list = listing.archive_view ? *in.archived : *in.chats;
    const bool groups = !listing.archive_view;
    auto &places = listing.places;
    auto &ids = listing.ids;
    std::vector<Listed> out;
    const auto at = [](auto &v, std::size_t i) { return v.begin() + std::ptrdiff_t(i); };
    // Where the listed rows from list place `p` on begin.
    const auto listed_from = [&](std::size_t p) {
        return std::size_t(std::lower_bound(places.begin(), places.end(), p) - places.begin());
    };
    // The usual later batch: one chat's row replaced where it stands. Its listed rows are replaced in
    // place, told as one replacement, and a hundred thousand others are not moved.
    if (batched.changes->size() == 1 && batched.brought->size() == 1) {
        const auto *s = std::get_if<store::Splice>(&batched.changes->front());
        const store::Stretch b = batched.brought->front();
        if (s && s->end - s->start == s->count && b.start == s->start && b.end == s->end && b.start < b.end &&
            b.end <= listing.rows && listing.rows == list.size() &&
            (!groups || listing.grouped.size() == list.size())) {
            const std::size_t lo = listed_from(b.start), hi = listed_from(b.end);
            std::vector<std::size_t> fresh;
            std::vector<std::int64_t> fresh_ids;
            for (std::size_t i = b.start; i < b.end; ++i) {
                const store::Chat &chat = list[i];
                if (groups) {
                    listing.groups -= listing.grouped[i] ? 1 : 0;
                    listing.grouped[i] = chat.is_group;
                    listing.groups += chat.is_group ? 1 : 0;
                }
                if (listed(chat, listing, in.tab)) {
                    fresh.push_back(i);
                    fresh_ids.push_back(chat.id);
                }
            }
            const bool kept = listing.base == list.data() && fresh.size() == hi - lo;
            if (fresh.size() == hi - lo) {
                std::copy(fresh.begin(), fresh.end(), at(places, lo));
                std::copy(fresh_ids.begin(), fresh_ids.end(), at(ids, lo));
            } else {
                places.erase(at(places, lo), at(places, hi));
                places.insert(at(places, lo), fresh.begin(), fresh.end());
                ids.erase(at(ids, lo), at(ids, hi));
                ids.insert(at(ids, lo), fresh_ids.begin(), fresh_ids.end());
            }
            if (kept) {
                for (std::size_t i = lo; i < hi; ++i)
                    listing.chats[i] = &list[places[i]];
            } else {
                listing.chats.resize(places.size());
                for (std::size_t i = 0; i < places.size(); ++i)
                    listing.chats[i] = &list[places[i]];
            }
            listing.base = list.data();
            settle(listing, in);
            return std::vector<Listed>{{lo, hi, fresh.size(), 0}};
        }
    }
    // The rows each change replaced leave, those after move; the rows they brought are read at the end,
    // where the list holds them once the whole batch is applied.
    for (const store::ListChange &change : *batched.changes) {
        const auto *s = std::get_if<store::Splice>(&change);
        if (s == nullptr || s->start > s->end || s->end > listing.rows)
            return std::nullopt;
        const std::size_t lo = listed_from(s->start), hi = listed_from(s->end);
        const std::ptrdiff_t shift = std::ptrdiff_t(s->count) - std::ptrdiff_t(s->end - s->start);
        places.erase(at(places, lo), at(places, hi));
        ids.erase(at(ids, lo), at(ids, hi));
        if (shift != 0)
            for (std::size_t i = lo; i < places.size(); ++i)
                places[i] = std::size_t(std::ptrdiff_t(places[i]) + shift);
        if (groups) {
            auto &g = listing.grouped;
            listing.groups -= std::size_t(std::count(at(g, s->start), at(g, s->end), true));
            if (shift == 0) {
                std::fill(at(g, s->start), at(g, s->end), false);
            } else {
                g.erase(at(g, s->start), at(g, s->end));
                g.insert(at(g, s->start), s->count, false);
            }
        }
        listing.rows = std::size_t(std::ptrdiff_t(listing.rows) + shift);
        out.push_back({lo, hi, 0, shift});
    }
    if (listing.rows != list.size() || (groups && listing.grouped.size() != in.chats->size()))
        return std::nullopt;
    // The brought rows are read in one pass, their listed places and ids appended to one run; the kept
    // rows then move once, from the back, to make room for every stretch's run.
    const auto &brought = *batched.brought;
    std::size_t reading = 0;
    for (const store::Stretch &b : brought) {
        if (b.start > b.end || b.end > list.size())
            return std::nullopt;
        reading += b.end - b.start;
    }
    std::vector<std::size_t> fresh;
    std::vector<std::int64_t> fresh_ids;
    fresh.reserve(reading);
    fresh_ids.reserve(reading);
    // Per stretch, where its run begins in the fresh places and how many kept rows come before it.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    runs.reserve(brought.size());
    for (const store::Stretch &b : brought) {
        runs.emplace_back(fresh.size(), listed_from(b.start));
        for (std::size_t i = b.start; i < b.end; ++i) {
            wemb_base::read_ahead(list, i, b.end, &store::Chat::is_group);
            const store::Chat &chat = list[i];
            if (groups && chat.is_group) {
                listing.grouped[i] = true;
                ++listing.groups;
            }
            if (listed(chat, listing, in.tab)) {
                fresh.push_back(i);
                fresh_ids.push_back(chat.id);
            }
        }
    }
    std::size_t kept = places.size();
    places.resize(kept + fresh.size());
    ids.resize(kept + fresh.size());
    for (std::size_t j = runs.size(), end = fresh.size(); j-- > 0;) {
        // The kept rows after this stretch move past every run up to its own.
        const auto [run, before] = runs[j];
        std::move_backward(at(places, before), at(places, kept), at(places, kept + end));
        std::move_backward(at(ids, before), at(ids, kept), at(ids, kept + end));
        std::copy(at(fresh, run), at(fresh, end), at(places, before + run));
        std::copy(at(fresh_ids, run), at(fresh_ids, end), at(ids, before + run));
        kept = before;
        end = run;
    }
    const bool one = out.size() == 1;
    for (std::size_t j = 0; j < runs.size(); ++j) {
        const std::size_t from = runs[j].second + runs[j].first,
                          count = (j + 1 < runs.size() ? runs[j + 1].first : fresh.size()) - runs[j].first;
        // One change that replaced rows with as many is told as that replacement, so that a chat changed
        // in place keeps its row.
        if (one && brought.size() == 1 && out.front().start == from)
            out.front().count = count;
        else if (count > 0)
            out.push_back({from, from, count, 0});
    }
    listing.chats.resize(places.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        listing.chats[i] = &list[places[i]];
    listing.base = list.data();
    settle(listing, in);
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
    // A server's folders beyond what a user may make have no tab.
    for (const auto &f : folders) {
        if (out.size() == 3 + kMostFolders)
            break;
        add(f.id, f.name);
    }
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
