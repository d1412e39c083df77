// Which chats the sidebar lists and under which heading: the search, the archive, the folder tabs, and
// the inputs of the tab and heading menus. Pure functions over copies of the store's lists.
#pragma once

#include "model/lists.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::sidebar {

using store::Folder;

// The store's folders in its order.
std::vector<Folder> folders_of(const store::Lists &lists);

// A user has at most this many folders of at most this many chats.
inline constexpr std::size_t kMostFolders = 10;
inline constexpr std::size_t kFolderChats = 100;

// Tab keys: none for "Все", these two for the built-in tabs, else a folder id.
inline constexpr std::int64_t kPersonal = -1;
inline constexpr std::int64_t kGroups = -2;
using Tab = std::optional<std::int64_t>;

bool has_unread(const store::Chat &chat);
// Whether a chat is shown in the folder (listed there and not left out by its exclusions).
bool in_folder(const store::Chat &chat, const Folder &folder);
// Whether a chat belongs to a tab, for the tab's unread list.
bool in_tab(const store::Chat &chat, const Tab &tab, const std::vector<Folder> &folders);
// The tab that looks selected: a folder id that names no folder counts as "Все".
Tab effective_tab(const Tab &tab, const std::vector<Folder> &folders);
const Folder *find_folder(const std::vector<Folder> &folders, std::int64_t id);

struct ListInput {
    const std::vector<store::Chat> *chats = nullptr;
    const std::vector<store::Chat> *archived = nullptr;
    const std::vector<Folder> *folders = nullptr;
    // The search field's whole text.
    QString search;
    Tab tab;
    bool archive_open = false;
};

struct Listing {
    Q_GADGET

public:
    // The heading: the archive's (back button and title), the chats' (title and buttons), or a spacer.
    enum class Heading { Archive, Chats, Spacer };
    Q_ENUM(Heading)

    // The listed chats, in order; pointers into the input's lists.
    std::vector<const store::Chat *> chats;
    // Their ids, read in the same pass: the sidebar keys its rows by them without reading a hundred
    // thousand chats again.
    std::vector<std::int64_t> ids;
    // Their places in their list, ascending; and, outside a search, how many rows the followed list had
    // (the archive in its view, else the chat list) and which of the chat list's rows are groups, so that
    // a batch's changes are followed in place.
    std::vector<std::size_t> places;
    std::size_t rows = 0;
    std::vector<bool> grouped;
    std::size_t groups = 0;
    // The followed list's rows the pointers were taken from: while they stay, a batch that changes one
    // chat in place changes one pointer.
    const store::Chat *base = nullptr;
    bool archive_row = false;
    bool searching = false;
    bool archive_view = false;
    // The folder whose chats are listed, when one is.
    std::optional<Folder> folder;
    bool tab_strip = false;
    Heading heading = Heading::Chats;
    QString title;
    bool edit_folder = false;
    bool new_chat = false;
    // The first-chat block and the empty-folder note.
    bool first_chat = false;
    bool empty_folder = false;
};

// The heading's kinds for QML, which compares them by name.
namespace listing_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::sidebar::Listing)
QML_NAMED_ELEMENT(SidebarListing)
} // namespace listing_qml
Listing list(const ListInput &in);
// A change of the listed chats: rows start..end replaced by `count` rows (the listing's own at start
// once every change is followed), the places of the rows after them moved by `shift`.
struct Listed {
    std::size_t start = 0, end = 0, count = 0;
    std::ptrdiff_t shift = 0;
    bool operator==(const Listed &) const = default;
};
// Follows `listing`, made from `in` as the lists stood one batch ago, through what the batch did to the
// chat list and to the archive: only the rows it brought are read. Gives the listed chats' changes in
// order; none when they cannot be followed in place (a search, a reset, a list out of step): the caller
// lists afresh.
std::optional<std::vector<Listed>> follow(Listing &listing, const ListInput &in, const store::Batched &chats,
                                          const store::Batched &archived);
// What "Прочитать все" marks read: the unread ones of these chats. Found when a menu asks, not on every
// change: with a hundred thousand chats each pass counts.
std::vector<std::int64_t> unread_of(const std::vector<const store::Chat *> &chats);

// One tab of the strip and its menu's inputs.
struct TabInfo {
    Tab key;
    QString label;
    QString id;
    bool selected = false;
    std::optional<Folder> folder;
    // The whole folder order with this folder one place to the left or right; none at the ends.
    std::optional<std::vector<std::int64_t>> left, right;
    bool may_create = false;
};
std::vector<TabInfo> tabs(const std::vector<Folder> &folders, const Tab &tab);
// The unread chats of a tab, for its menu.
std::vector<std::int64_t> tab_unread(const std::vector<store::Chat> &chats, const Tab &tab,
                                     const std::vector<Folder> &folders);
// The folder order with the folder moved one place (`step` -1 or +1); none when it cannot move.
std::optional<std::vector<std::int64_t>> moved(std::vector<std::int64_t> order, std::int64_t folder,
                                               int step);

} // namespace wemb::shell::sidebar
