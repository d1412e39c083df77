/*
 * Holds the state behind the sidebar: the chat list with its folder tabs and search results, the
 * sections of an open community, the menus, and the dialogs for folders and confirmations. A
 * change in the shell runs refresh(), which lays out the chats through refresh_rows(), then the
 * sections, then notifies; typing in the composer runs refresh_rows() alone. The layout deals in
 * keys, and the chat rows are made from them later by entry_stamp() and entry_row(), which read
 * fixed_ and world_, so refresh_rows() sets both before it touches entries_. Deleting a chat, a
 * folder or a community and blocking a person first ask through confirm(), and the answer comes
 * back in confirmed().
 */
#include "shell/sidebar/sidebar.hpp"

#include "model/chat_place.hpp"
#include "model/store_text.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/communities/audit.hpp"
#include "shell/communities/automod.hpp"
#include "shell/communities/bans.hpp"
#include "shell/communities/forms.hpp"
#include "shell/communities/inviting.hpp"
#include "shell/communities/overrides/overrides.hpp"
#include "shell/communities/role_rights.hpp"
#include "shell/communities/roles.hpp"
#include "shell/communities/rules.hpp"
#include "shell/communities/sections.hpp"
#include "shell/communities/self_roles.hpp"
#include "shell/dialog_files.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/groups/groups.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "text/i18n.hpp"
#include "text/phrases.hpp"
#include "ui/enums.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <algorithm>

namespace wemb::shell::sidebar {

// Inside the sidebar's methods a bare tr would be QObject's own, which knows no phrase table.
using store::text::fill;

namespace {

// Reads a list argument of a menu entry back into ids. A missing argument or a value that is no
// list gives an empty vector, and an element that does not convert becomes 0, so "12", "x" turns
// into 12, 0.
std::vector<std::int64_t> ids_of(const QVariant &value) {
    std::vector<std::int64_t> out;
    for (const auto &v : value.toList())
        out.push_back(v.toLongLong());
    return out;
}

} // namespace

// entries_ is given two callbacks into this object instead of finished rows: one takes a stamp of
// what a row is drawn from, the other makes the row from that stamp. Sections are few and are kept
// as finished rows, so their model needs just a getter for each role. An id leaves here through
// view_text, like the other ids handed to QML.
Sidebar::Sidebar(Shell &shell)
    : ui::Entity(&shell), shell_(shell),
      entries_(
          entry_roles(), [this](const EntryKey &key, std::size_t hint) { return entry_stamp(key, hint); },
          [this](const EntryKey &key, const EntryStamp *stamp) { return entry_row(key, stamp); }),
      sections_(
          {{"category", [](const SectionRow &r) { return QVariant(r.kind == SectionRow::Kind::Category); }},
           {"key", [](const SectionRow &r) { return QVariant(r.key); }},
           {"section", [](const SectionRow &r) { return QVariant(view_text(r.id)); }},
           {"name", [](const SectionRow &r) { return QVariant(r.name); }},
           {"icon", [](const SectionRow &r) { return QVariant(r.icon); }},
           {"label", [](const SectionRow &r) { return QVariant(r.label); }},
           {"open", [](const SectionRow &r) { return QVariant(r.open); }},
           {"unread", [](const SectionRow &r) { return QVariant(r.unread); }},
           {"voice", [](const SectionRow &r) { return QVariant(r.voice); }},
           {"mentions", [](const SectionRow &r) { return QVariant(r.mentions); }},
           {"occupancy", [](const SectionRow &r) { return QVariant(r.occupancy); }}}) {
    setObjectName(QStringLiteral("sidebar-state"));
    // The shell tells of each change of its store too: following both would lay the list out twice.
    connect(&shell_, &ui::Entity::changed, this, &Sidebar::refresh);
    // The open chat's draft follows the composer as it is typed: its row changes, nothing else.
    connect(shell_.composer(), &TextInput::text_changed, this, &Sidebar::refresh_rows);
    // The signals tell of later changes, so the first layout is made here by hand, after both
    // connections stand.
    refresh();
}

Sidebar::~Sidebar() = default;

// Gathers everything a row depends on, or gives nothing when its entry no longer exists. The hint
// is the index where the row was last known to be, in fixed_ for a fixed row and in the store's
// list for a chat. It is a shortcut to be checked, not a promise.
std::optional<EntryStamp> Sidebar::entry_stamp(const EntryKey &key, std::size_t hint) const {
    if (key.kind != ListRow::Chat) {
        // A fixed row has no search to fall back on: the index, the kind and the key must agree,
        // or the row counts as gone. The key matters as well as the kind, because the row for
        // further chats carries its count in the key.
        if (hint < fixed_.size() && fixed_[hint].kind == key.kind && fixed_[hint].row.key == key.key)
            return EntryStamp{std::nullopt, fixed_[hint]};
        return std::nullopt;
    }
    const store::Store &store = shell_.store();
    const auto &list = key.archived ? store.lists.archived : store.lists.chats;
    // The id at the hinted place is compared before it is used. If the hint is 3 and a new message
    // has moved the chat to place 0, list[3] has another id and the chat is searched for instead.
    const store::Chat *chat =
        hint < list.size() && list[hint].id == key.chat ? &list[hint] : store.lists.find_chat(key.chat);
    if (chat == nullptr)
        return std::nullopt;
    // The stamp takes a copy of the chat, so that it stays valid and can be compared after the
    // store's vectors have moved or changed.
    ChatStamp s;
    s.chat = *chat;
    s.typing = store.typing_line(*chat);
    s.failed_send =
        std::any_of(store.lists.queue.begin(), store.lists.queue.end(),
                    [&](const store::Queued &q) { return q.failed && q.conversation_id == chat->id; });
    s.open = shell_.open().kind == Place::Kind::Chat && shell_.open().id == chat->id;
    // Text in the composer counts as the chat's draft only while that chat is open and no message
    // is being edited. Without the second test, the text of an old message under edit would appear
    // in the list as a draft. With no composer state at all, the text is taken as a draft.
    if (const ComposerPresence *composer = shell_.composer_state();
        s.open && !(composer && std::holds_alternative<Edit>(composer->composing())))
        s.composing = shell_.composer()->text();
    return EntryStamp{std::move(s), {}};
}

// Makes the row for a key. With no stamp the entry is gone, and a bare row with the same kind, key
// and chat id stands in for it, so that whoever holds the key still gets a row that matches it.
ListRow Sidebar::entry_row(const EntryKey &key, const EntryStamp *stamp) const {
    if (stamp == nullptr) {
        ListRow gone{key.kind, {}, {}, false};
        gone.row.key = key.kind == ListRow::Chat ? QStringLiteral("chat-%1").arg(key.chat) : key.key;
        gone.row.chat = key.chat;
        return gone;
    }
    // A fixed row was finished in refresh_rows() and travels inside the stamp; there is nothing
    // left to work out.
    if (!stamp->chat)
        return stamp->made;
    // From here on the chat comes from the stamp and not from the store, so the row agrees with
    // what was compared. Two things come from outside the stamp: the own id in world_, and the
    // current time.
    const ChatStamp &s = *stamp->chat;
    ChatInputs inputs;
    inputs.me = world_.me;
    inputs.typing = s.typing;
    inputs.preview = store::Lists::preview(inputs.me, s.chat);
    inputs.failed_send = s.failed_send;
    if (s.open)
        inputs.open_chat = s.chat.id;
    inputs.composing = s.composing;
    inputs.now = text::LocalTime::now();
    return {ListRow::Chat, chat_row(s.chat, inputs), {}, false};
}

Sidebar &Sidebar::of(Shell &shell) {
    return entity_of<Sidebar>(shell);
}

Sidebar *Sidebars::of(QObject *shell) const {
    return entity_for_qml(shell, &Sidebar::of);
}

// --- The list ------------------------------------------------------------------------------------

void Sidebar::refresh() {
    // The chat list goes first because it also sets listing_ and tabs_, which view() and
    // tab_list() read once the change is announced.
    refresh_rows();
    const store::Store &store = shell_.store();
    // Stays empty unless the community in the store is the one that is open. While another
    // community is still loading, the store may hold the previous one, and its sections must not
    // appear under the new name.
    std::vector<SectionRow> sections;
    if (shell_.open().kind == Place::Kind::Community && store.community &&
        store.community->id == shell_.open().id)
        sections = section_rows(*store.community, collapsed, shell_.conversation());
    // The new rows are compared with the shown ones by key, and the model is touched just when
    // something differs, so an unrelated change in the store leaves the section list alone.
    if (auto batch =
            wemb_store::diff::changes(sections_.rows(), sections, [](const SectionRow &r) { return r.key; }))
        sections_.apply(*batch);
    notify();
}

// Lays out the chat list in three steps: brings listing_ up to date, in place if it can; builds
// the fixed rows around the chats; then either splices the changed places into entries_ or hands
// it a whole new set of rows. It does not notify by itself, which keeps each keystroke in the
// composer cheap.
void Sidebar::refresh_rows() {
    store::Store &store = shell_.store();
    const store::Lists &lists = store.lists;
    std::vector<Folder> folders = folders_of(lists);
    ListInput in;
    in.chats = &lists.chats;
    in.archived = &lists.archived;
    in.search = shell_.search_input()->text();
    in.tab = folder_tab;
    in.archive_open = archive_open;
    // The listing follows one batch's changes in place, or stays when no batch came; anything else lists
    // afresh.
    const Seen seen{lists.chat_batches,
                    lists.chats.data(),
                    lists.chats.size(),
                    lists.archived.data(),
                    lists.archived.size(),
                    in.search,
                    in.tab,
                    in.archive_open,
                    int(wemb::i18n::NOW.load())};
    // The listing's title and notes are in the language it was made in.
    const bool same = seen_ && folders == folders_ && seen.search == seen_->search &&
                      seen.tab == seen_->tab && seen.archive_open == seen_->archive_open &&
                      seen.language == seen_->language;
    // The move has to wait until the new folders have been compared with the old ones. From here
    // on the local vector is spent, which is why in.folders points at the member.
    folders_ = std::move(folders);
    in.folders = &folders_;
    std::optional<std::vector<Listed>> changes;
    // The store's changed and brought lists describe a single batch, so they can be followed only
    // if exactly one has come since the last pass. If batch 7 was seen and the store is at 8,
    // follow() patches listing_; at 9 one was missed and the chats are listed anew. With no new
    // batch and equal list addresses and sizes, changes becomes an empty list, which means
    // "nothing moved" and differs from having no value at all.
    if (same && seen.batches == seen_->batches + 1)
        changes = follow(listing_, in, {&lists.chats_changed, &lists.chats_brought},
                         {&lists.archived_changed, &lists.archived_brought});
    else if (same && seen == *seen_)
        changes.emplace();
    // No value here means the changes cannot be told step by step, so the whole listing is made
    // again and entries_ gets a full set of rows further down.
    if (!changes)
        listing_ = list(in);
    // Recorded on both paths. The next pass counts batches from this point, and a stale value
    // would make it follow a batch twice or miss one.
    seen_ = seen;
    // Without a tab strip the tabs are emptied too, so tab_menu() finds no index in range and
    // tab_list() gives nothing.
    tabs_ = listing_.tab_strip ? tabs(folders_, folder_tab) : std::vector<TabInfo>{};

    // The user, the date and the language affect every row without being part of any chat. When
    // one of them differs from the last pass, as on the first refresh after the 14th turns into
    // the 15th, remake tells entries_ that rows with equal stamps are out of date as well.
    const text::LocalTime now = text::LocalTime::now();
    const RowWorld world{lists.connection.user_id, now.year, now.month, now.day, int(wemb::i18n::NOW.load())};
    const bool remake = world != world_;
    // Stored before any call on entries_, since entry_row() reads the own id from here.
    world_ = world;

    // The rows are made as the list shows them: here only the chats' places are listed.
    fixed_.clear();
    // Collects the keys of the fixed rows made in this pass, to be compared with front_ from the
    // pass before.
    std::vector<EntryKey> front;
    const auto fixed = [&](ListRow::Kind kind, Row row, QString text, bool busy = false) {
        fixed_.push_back({kind, std::move(row), std::move(text), busy});
    };
    if (listing_.archive_row)
        fixed(ListRow::Archive, archive_row(lists.archived, now), {});
    if (listing_.first_chat)
        fixed(ListRow::FirstChat, {},
              store.online ? store::text::tr("Чатов пока нет") : store::text::tr("Нет соединения"));
    if (listing_.empty_folder)
        fixed(ListRow::EmptyFolder, {}, store::text::tr("В этой папке пока нет чатов"));
    // The number of fixed rows above the chats, and so the offset from a place in listing_ to a
    // place in entries_. Fixed rows added after this line are drawn below the chats. With an
    // archive row and a note for an empty folder it is 2, and the chat at place 5 becomes entry 7.
    const std::size_t first = fixed_.size();
    // After the chats, those stored past them: keyed by the count, so that a new count is a new row
    // rather than one drawn with the old text. A search looks through both lists' rows, and says that
    // it did not see the rest, which the same button brings.
    const std::uint64_t beyond =
        listing_.searching      ? lists.chats_beyond + std::min(lists.archived_beyond, ~lists.chats_beyond)
        : listing_.archive_view ? lists.archived_beyond
                                : lists.chats_beyond;
    // The sum for a search cannot wrap around: ~x is the most that can be added to an unsigned x,
    // and the second count is capped by it. Counts of 3 and 5 give 8, while a sum past the type's
    // limit stays at that limit.
    if (beyond > 0) {
        Row more;
        more.key = QStringLiteral("chats-more-%1").arg(beyond);
        // The phrase takes a signed number, so a larger count is cut to INT64_MAX first; converted
        // as it is, it would come out negative.
        const auto n = std::int64_t(std::min<std::uint64_t>(beyond, INT64_MAX));
        fixed(ListRow::ChatsMore, std::move(more),
              fill(listing_.searching ? wemb::i18n::tr("Поиск шёл не по всем чатам: ещё {a0} в списке")
                                      : wemb::i18n::tr("Ещё {a0} в списке"),
                   {{"a0", wemb::text::chats(n)}}));
    }
    // Pairs a chat's key with the hint that entry_stamp() checks. A search mixes chats from both
    // lists, so place_of() has to tell which list each one is in and where. Otherwise the whole
    // listing comes from one list, and listing_.places already holds the index.
    const auto chat_item = [&](std::size_t i) -> Entries::Item {
        if (listing_.searching) {
            const store::ChatPlace place = store::place_of(listing_.chats[i], lists.chats, lists.archived);
            return {EntryKey{ListRow::Chat, listing_.ids[i], place.archived, {}}, place.at};
        }
        return {EntryKey{ListRow::Chat, listing_.ids[i], listing_.archive_view, {}}, listing_.places[i]};
    };
    // The hint of a fixed row is its index in fixed_, not its place on the screen: a row drawn
    // below 200 chats may still be number 1 here.
    const auto fixed_item = [&](std::size_t i) -> Entries::Item {
        return {EntryKey{fixed_[i].kind, 0, false, fixed_[i].row.key}, i};
    };
    // This takes in the rows below the chats too, so a new count in the row for further chats
    // makes front differ from front_ and leads to a full set of rows.
    for (std::size_t i = 0; i < fixed_.size(); ++i)
        front.push_back(fixed_item(i).key);
    // The rows before the chats are as they were: the batch's changes are told as they are.
    if (changes && !listing_.searching && front == front_) {
        // The buffer is a member so that its memory serves again on the next pass; it is cleared
        // for each change.
        std::vector<Entries::Item> &items = items_;
        // Each change replaces the old places from start up to end with count chats of the new
        // listing. With first = 1, start = 4, end = 6 and count = 1, the two entries from place 5
        // on give way to one.
        for (const Listed &c : *changes) {
            items.clear();
            for (std::size_t i = c.start; i < c.start + c.count; ++i)
                items.push_back(chat_item(i));
            entries_.splice(first + c.start, c.end - c.start, items, c.shift);
        }
        // A chat can look different without moving, through its draft, a typing line or a failed
        // message, so the rows are checked even when changes was empty and nothing was spliced.
        // For typing in the composer this is usually all the work there is.
        entries_.restamp(remake);
        return;
    }
    // Kept before the search adds its own rows below, so front_ does not contain them. That does
    // no harm, since a pass that shows a search does not take the short way above.
    front_ = std::move(front);
    std::vector<Entries::Item> rows = entries_.room();
    rows.reserve(listing_.chats.size() + 4);
    // The order must match the arithmetic of the short way: first the fixed rows above, then the
    // chats, then the remaining fixed rows. Otherwise a later splice at first + start would hit
    // the wrong entries.
    for (std::size_t i = 0; i < first; ++i)
        rows.push_back(fixed_item(i));
    for (std::size_t i = 0; i < listing_.chats.size(); ++i)
        rows.push_back(chat_item(i));
    for (std::size_t i = first; i < fixed_.size(); ++i)
        rows.push_back(fixed_item(i));
    if (listing_.searching) {
        // Adds a row to fixed_ and to rows together. It has to be in fixed_ before its item is
        // made, because the item's hint is the index it got there.
        const auto add = [&](ListRow::Kind kind, Row row, QString text, bool busy = false) {
            fixed(kind, std::move(row), std::move(text), busy);
            rows.push_back(fixed_item(fixed_.size() - 1));
        };
        add(ListRow::FoundHeading, {}, store::text::tr("Сообщения"));
        const auto &found = store.all_search;
        std::size_t shown = 0;
        if (found) {
            for (const auto &hit : found->hits) {
                const store::Chat *chat = lists.find_chat(hit.chat);
                // A found message whose chat is in neither list has no name or face to show and is
                // left out. The notes below therefore go by shown and not by the number of hits:
                // of 5 hits with 2 unknown chats, 3 are shown.
                if (chat == nullptr)
                    continue;
                add(ListRow::Found, found_row(hit, *chat, now, found->query), {});
                ++shown;
            }
        }
        // The order of the tests decides which note appears. No result yet reads as searching;
        // shown messages need no note, just a button while a cursor points to more; an empty
        // result may still be loading or have failed. Only then is it a true miss, and its wording
        // depends on whether any chats matched: if some did, just the messages are missing.
        if (!found) {
            add(ListRow::FoundNote, {}, store::text::tr("Ищем…"));
        } else if (shown > 0) {
            if (found->cursor)
                add(ListRow::FoundMore, {},
                    found->loading ? store::text::tr("Ищем…") : store::text::tr("Показать ещё"),
                    found->loading);
        } else if (found->loading) {
            add(ListRow::FoundNote, {}, store::text::tr("Ищем…"));
        } else if (found->failed) {
            add(ListRow::FoundNote, {}, store::text::tr("Не удалось найти сообщения"));
        } else if (!listing_.chats.empty()) {
            add(ListRow::FoundNote, {}, store::text::tr("Сообщений не нашли"));
        } else {
            add(ListRow::FoundEmpty, {}, store::text::tr("Ничего не нашли"));
        }
    }
    // The full path, taken for a fresh listing, for changed fixed rows and for a search.
    entries_.set(std::move(rows), remake);
}

// Puts together what the sidebar's head and frame show, from the last listing and the store as it
// is now. The community entries exist in the map only while a community is open, so a reader has
// to look at "community" first.
QVariantMap Sidebar::view() const {
    const store::Store &store = shell_.store();
    const Place &place = shell_.open();
    bool notes_selected = false;
    if (place.kind == Place::Kind::Chat)
        if (const store::Chat *chat = store.lists.find_chat(place.id))
            notes_selected = chat->is_saved;
    QVariantMap out{
        {QStringLiteral("heading"), int(listing_.heading)},
        {QStringLiteral("title"), listing_.title},
        {QStringLiteral("editFolder"), listing_.edit_folder},
        {QStringLiteral("newChat"), listing_.new_chat},
        {QStringLiteral("tabStrip"), listing_.tab_strip},
        {QStringLiteral("searching"), listing_.searching},
        {QStringLiteral("friendsSelected"), place.kind == Place::Kind::Nothing},
        {QStringLiteral("notesSelected"), notes_selected},
        {QStringLiteral("stopped"), store.stopped},
        {QStringLiteral("online"), store.online},
        {QStringLiteral("community"), place.kind == Place::Kind::Community},
    };
    if (place.kind == Place::Kind::Community) {
        QString name;
        // The name comes from the list of communities and not from the loaded one, so it can be
        // shown while the community itself is still on its way.
        for (const auto &space : store.lists.spaces)
            if (space.id == place.id)
                name = space.title;
        out.insert(QStringLiteral("communityName"), name);
        // The store may still hold a community opened earlier, so having one is not enough; its id
        // must be that of the open place. A failure is reported only while this is false, and the
        // test for movable sections relies on it before it reads the community.
        const bool loaded = store.community && store.community->id == place.id;
        out.insert(QStringLiteral("communityMembers"),
                   loaded ? QString::fromStdString(text::members(store.community->member_count)) : QString());
        out.insert(QStringLiteral("communityFailed"), !loaded && store.community_failed);
        out.insert(QStringLiteral("communityLoaded"), loaded);
        out.insert(QStringLiteral("sectionsMovable"), loaded && channels::may_manage(*store.community));
    }
    return out;
}

// The tab without a folder gets an invalid key, which select_tab() turns back into "no folder".
// Other keys go out through view_text: a JavaScript number is exact for whole numbers only up to
// 2^53, and an id may be larger.
QVariantList Sidebar::tab_list() const {
    QVariantList out;
    for (const auto &t : tabs_)
        out.push_back(QVariantMap{{QStringLiteral("id"), t.id},
                                  {QStringLiteral("label"), t.label},
                                  {QStringLiteral("selected"), t.selected},
                                  {QStringLiteral("key"), t.key ? view_text(*t.key) : QVariant()}});
    return out;
}

// --- Clicks --------------------------------------------------------------------------------------

void Sidebar::open_chat(const QString &chat) {
    // Text that is no id is ignored. The other click handlers that take text treat it the same
    // way.
    if (const auto id = view_id(chat))
        open_chat(*id);
}

void Sidebar::open_chat(std::int64_t chat) {
    shell_.open_chat(chat);
}

void Sidebar::open_found(const QString &chat, const QString &message) {
    if (const auto ids = view_ids(chat, message))
        open_found(ids->first, ids->second);
}

// The chat is opened before the jump, so that the message is looked for in a chat that is already
// the open one.
void Sidebar::open_found(std::int64_t chat, std::int64_t message) {
    shell_.open_chat(chat);
    shell_.store().jump(chat, message);
}

// Asks for the next part of the messages found. It repeats the query of the shown result and not
// the text now in the search field, or two different searches would be mixed. While a part is
// loading, a second click does nothing.
void Sidebar::more_found() {
    store::Store &store = shell_.store();
    if (!store.all_search || store.all_search->loading)
        return;
    store.search(true, 0, store.all_search->query, true);
}

void Sidebar::more_chats() {
    shell_.store().show_more_chats();
}

void Sidebar::friends() {
    shell_.go_home();
}

void Sidebar::notes() {
    const store::Lists &lists = shell_.store().lists;
    // The main list is looked through before the archive. The return follows right after the
    // opening, so the loops do not go on over lists that the call may have changed.
    for (const auto *list : {&lists.chats, &lists.archived})
        for (const auto &chat : *list)
            if (chat.is_saved) {
                shell_.open_chat(chat.id);
                return;
            }
    // Without a notes chat the chat with oneself stands for it; with no own id nothing happens.
    if (const auto me = lists.connection.user_id)
        shell_.routes().write_to(*me);
}

void Sidebar::open_archive() {
    // The flag is part of what refresh_rows() compares with the last pass, so changing it is
    // enough to have the chats listed anew. The same holds for folder_tab.
    archive_open = true;
    refresh();
}

void Sidebar::close_archive() {
    archive_open = false;
    refresh();
}

void Sidebar::select_tab(const QVariant &key) {
    // Both an invalid and a null key mean the tab without a folder; "17" selects the folder with
    // id 17.
    folder_tab = key.isValid() && !key.isNull() ? Tab(key.toLongLong()) : std::nullopt;
    refresh();
}

void Sidebar::edit_selected_folder() {
    // Without this test an empty value would reach edit_folder(), where it means a new folder.
    if (listing_.folder)
        edit_folder(listing_.folder, std::nullopt);
}

void Sidebar::new_chat() {
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->actions()->trigger(QStringLiteral("wemb::NewChat"));
}

void Sidebar::community_retry() {
    // The id is that of the open place, since after a failed load the store may hold no community
    // or another one.
    if (shell_.open().kind == Place::Kind::Community)
        shell_.store().load_community(shell_.open().id);
}

void Sidebar::toggle_category(const QString &text) {
    const auto category = view_id(text);
    if (!category)
        return;
    // erase() gives the number of ids it removed. The first click on category 5 gets 0, so the id
    // is inserted and the category folds; the second gets 1 and the category is open again.
    if (!collapsed.erase(*category))
        collapsed.insert(*category);
    refresh();
}

void Sidebar::open_section(const QString &text) {
    if (const auto section = view_id(text))
        shell_.open_section(*section);
}

// Enters a voice section after looking it up in the loaded community. Text that is no id, a
// section that is gone and one of another kind are passed over in silence; a refusal with a reason
// is shown as a toast.
void Sidebar::enter_voice(const QString &text) {
    const auto section = view_id(text);
    const auto &community = shell_.store().community;
    const store::Section *s = community && section ? community->section(*section) : nullptr;
    if (!s || s->kind != store::SectionKind::Voice)
        return;
    auto &rooms = voice::Rooms::of(shell_);
    if (const char *refusal = sidebar::voice_refusal(*s, rooms.inside(s->id))) {
        if (auto *root = ui::RootItem::of(shell_.window()))
            root->toasts()->push(store::text::tr(refusal), ui::Toasts::Kind::Info);
        return;
    }
    // Whether the user may speak or send video is settled from the rights in the section and
    // handed over on entry.
    rooms.enter(s->id, s->name, roles::holds(s->rights, voice::kSpeakRight),
                roles::holds(s->rights, voice::kVideoRight));
}

void Sidebar::stopped_retry() {
    shell_.store().retry();
}

// --- Menus ---------------------------------------------------------------------------------------

QVariantList Sidebar::chat_menu(const QString &chat) {
    const auto chat_id = view_id(chat);
    return chat_id ? chat_menu(*chat_id) : QVariantList();
}

QVariantList Sidebar::chat_menu(std::int64_t chat) {
    const store::Lists &lists = shell_.store().lists;
    const store::Chat *row = lists.find_chat(chat);
    if (row == nullptr)
        return {};
    return chat_menu_of(store::Chat(*row), lists.connection.has("reports"));
}

// Both the sidebar and Shell::peer_menu end up here. The folders offered are those of the last
// refresh_rows(), not read from the store again.
QVariantList Sidebar::chat_menu_of(const store::Chat &chat, bool reports) const {
    return ui::menu_entries(sidebar::chat_menu(chat, folders_, shell_.store().lists.connection, reports));
}

QVariantList Sidebar::tab_menu(int index) {
    // The index comes from QML and may be older than the last refresh, so it is checked against
    // the tabs as they are now.
    if (index < 0 || std::size_t(index) >= tabs_.size())
        return {};
    const TabInfo &tab = tabs_[std::size_t(index)];
    return ui::menu_entries(
        sidebar::tab_menu(tab, folders_.size(), tab_unread(shell_.store().lists.chats, tab.key, folders_)));
}

QVariantList Sidebar::heading_menu() {
    // Covers the chats listed at the moment: inside a folder that is the folder's chats, and
    // during a search the chats found.
    return ui::menu_entries(sidebar::heading_menu(unread_of(listing_.chats)));
}

QVariantList Sidebar::section_menu(const QString &text) {
    const auto &c = shell_.store().community;
    const auto section = view_id(text);
    // Besides being loaded, the community has to be the open one, or the menu would act on a
    // community that is no longer on screen.
    if (!c || !section || shell_.open().kind != Place::Kind::Community || c->id != shell_.open().id)
        return {};
    const store::Section *s = c->section(*section);
    return s ? ui::menu_entries(sidebar::section_menu(*c, *s)) : QVariantList{};
}

void Sidebar::drop_section(const QString &section_text, const QString &target_text, bool below) {
    const auto &c = shell_.store().community;
    const auto ids = view_ids(section_text, target_text);
    // The right is tested again at the drop, because it may have been withdrawn since the list was
    // told that its sections can be moved.
    if (!c || !ids || !channels::may_manage(*c))
        return;
    if (auto order = channels::dropped(c->sections, ids->first, ids->second, below))
        channels::send_order(shell_, *order);
}

QVariantList Sidebar::community_menu() {
    const store::Store &store = shell_.store();
    if (shell_.open().kind != Place::Kind::Community || !store.community ||
        store.community->id != shell_.open().id)
        return {};
    const auto row = std::find_if(store.lists.spaces.begin(), store.lists.spaces.end(),
                                  [&](const store::SpaceRow &r) { return r.id == store.community->id; });
    // Whether there is a photo is read from the community's row in the list; a community without
    // such a row counts as having none.
    const bool photo = row != store.lists.spaces.end() && row->photo;
    return ui::menu_entries(
        sidebar::community_menu(*store.community, store.lists.connection.has("reports"), photo, true));
}

// The number comes from QML. One that matches no Action is dropped here, so the switch below meets
// known values only.
void Sidebar::chosen(int action, const QVariantMap &args) {
    if (const auto known = ui::enum_of<Action>(action))
        chosen(*known, args);
}

// Carries out a menu choice. The menu may be older than the store's present state, so chats,
// folders and sections are looked up by id again in the helpers below. An argument the entry did
// not carry reads as 0, false or an empty string.
void Sidebar::chosen(Action action, const QVariantMap &args) {
    store::Store &store = shell_.store();
    const std::int64_t chat = args.value(QStringLiteral("chat")).toLongLong();
    const QString name = args.value(QStringLiteral("name")).toString();
    // Takes the new value of a flag from the chat's present row through chat_mark() and not from
    // the menu. A chat that has left the lists meanwhile is skipped.
    auto mark = [&](store::ChatFlag flag) {
        if (const store::Chat *row = store.lists.find_chat(chat))
            store.set_chat_flag(chat, flag, chat_mark(flag, *row));
    };
    auto hearing = [&](decltype(store::HearingChange::change) change) {
        store.change_hearing(store::HearingChange{std::move(change)});
    };
    const QVariant value = args.value(QStringLiteral("value"));
    // The section as the store has it now: the menu may have been made before a reload.
    auto managed_section = [&]() -> const store::Section * {
        const store::Section *s =
            store.community ? store.community->section(args.value(QStringLiteral("section")).toLongLong())
                            : nullptr;
        return s != nullptr && channels::may_manage(*store.community) ? s : nullptr;
    };
    // May give null, when the folder was deleted after the menu was made; both uses test for it.
    auto folder = [&] { return find_folder(folders_, args.value(QStringLiteral("folder")).toLongLong()); };
    // There is no default branch, so a compiler that checks switches over enums can point out an
    // Action added without a case.
    switch (action) {
    case Action::Pin:
        return mark(store::ChatFlag::Pinned);
    case Action::Mute:
        return mark(store::ChatFlag::Muted);
    case Action::Read:
        return mark(store::ChatFlag::Read);
    case Action::Unread:
        return mark(store::ChatFlag::Unread);
    case Action::Archive:
        return mark(store::ChatFlag::Archived);
    case Action::Folder:
        return toggle_in_folder(args.value(QStringLiteral("folder")).toLongLong(), chat);
    case Action::NewFolder:
        // The presence of the argument is tested, not its value: when it is missing, chat is 0,
        // and the new folder would start with a chat of id 0.
        edit_folder(std::nullopt, args.contains(QStringLiteral("chat")) ? std::optional(chat) : std::nullopt);
        return;
    case Action::AutoDelete:
        return set_auto_delete(chat, args.value(QStringLiteral("seconds")).toUInt());
    case Action::Block:
        return ask_block(args.value(QStringLiteral("person")).toLongLong(), name,
                         args.value(QStringLiteral("block")).toBool());
    case Action::Report:
        return report_chat(chat, args.value(QStringLiteral("reason")).toString());
    case Action::Delete:
        return ask_delete_chat(chat, name);
    case Action::Leave:
        return group::Groups::of(shell_).ask_leave_group(chat, name);
    case Action::EditFolder:
        if (const Folder *f = folder())
            edit_folder(*f, std::nullopt);
        return;
    case Action::DeleteFolder:
        if (const Folder *f = folder())
            ask_delete_folder(*f, false);
        return;
    case Action::ReadChats:
        return read_chats(ids_of(args.value(QStringLiteral("chats"))));
    case Action::Order:
        return order_folders(ids_of(args.value(QStringLiteral("order"))));
    case Action::NotifyLevel:
        return hearing(store::HearingChange::Notify{value.toString().toStdString()});
    case Action::NotifyMuted:
        return hearing(store::HearingChange::Muted{value.toBool()});
    case Action::NotifySuppressAll:
        return hearing(store::HearingChange::SuppressAll{value.toBool()});
    case Action::NotifySuppressRoles:
        return hearing(store::HearingChange::SuppressRoles{value.toBool()});
    case Action::AskInvite:
        return invites::ask_invite(shell_);
    case Action::NewChannel:
        return channels::new_channel(shell_);
    case Action::NewCategory:
        return channels::new_category(shell_);
    case Action::ShowRoles:
        return roles::show_roles(shell_);
    case Action::EditCommunity:
        return communities::edit_community(shell_);
    case Action::ChangeCommunityPhoto:
        return shell_.routes().change_community_photo();
    case Action::RemoveCommunityPhoto:
        return shell_.routes().remove_community_photo();
    case Action::EditRules:
        return order::edit_rules(shell_);
    case Action::EditAutomod:
        return order::edit_automod(shell_);
    case Action::ShowSpaceBanned:
        return order::show_space_banned(shell_);
    case Action::ShowAudit:
        return order::show_audit(shell_);
    case Action::PickRoles:
        return order::pick_roles(shell_);
    case Action::EditNickname:
        return communities::edit_nickname(shell_);
    case Action::CopyCommunityLink:
        return communities::copy_community_link(shell_);
    case Action::AskDeleteCommunity:
        return ask_delete_community(args.value(QStringLiteral("community")).toLongLong());
    case Action::ReportCommunity:
        // The community's id goes in the same parameter in which report_chat() passes a chat's id.
        return store.complain(std::nullopt, args.value(QStringLiteral("community")).toLongLong(),
                              args.value(QStringLiteral("reason")).toString().toStdString());
    case Action::AskLeaveCommunity:
        return ask_leave_community(args.value(QStringLiteral("community")).toLongLong());
    case Action::SectionNotify: {
        const QString level = args.value(QStringLiteral("level")).toString();
        // An empty level is sent as no level at all, not as an empty string.
        return store.notify_section(args.value(QStringLiteral("section")).toLongLong(),
                                    level.isEmpty() ? std::nullopt : std::optional(level));
    }
    case Action::AddChannel:
        if (const store::Section *s = managed_section())
            channels::edit_section(shell_, false, std::nullopt, s->id);
        return;
    case Action::EditSection:
        if (const store::Section *s = managed_section())
            channels::edit_section(shell_, s->kind == store::SectionKind::Category, *s, std::nullopt);
        return;
    case Action::SectionPermissions:
        // Two rights are needed here. managed_section() comes first because a non-null result also
        // proves that store.community is there to be read by the second test.
        if (const store::Section *s = managed_section();
            s != nullptr && channels::may_override(*store.community))
            permissions::show_overrides(shell_, s->id);
        return;
    case Action::MoveSection:
        if (const store::Section *s = managed_section())
            if (auto order = channels::moved(store.community->sections, s->id,
                                             args.value(QStringLiteral("up")).toBool()))
                channels::send_order(shell_, *order);
        return;
    case Action::AskDeleteSection:
        if (const store::Section *s = managed_section())
            channels::ask_delete_section(shell_, *s);
        return;
    }
}

// --- Chats ---------------------------------------------------------------------------------------

void Sidebar::read_chats(const std::vector<std::int64_t> &chats) {
    // Sets the flag to true outright instead of going through chat_mark(), so a chat that is
    // already read stays read.
    for (const auto id : chats)
        shell_.store().set_chat_flag(id, store::ChatFlag::Read, true);
}

// Shows the pattern the questions in this class follow: the subject's id goes into args, each
// button that does something carries a ConfirmAction, and the dialog hands both to confirmed().
// Cancel carries no action. Nothing is deleted here.
void Sidebar::ask_delete_chat(std::int64_t chat, const QString &name) {
    const QVariantMap args{{QStringLiteral("chat"), view_text(chat)}};
    confirm(
        QStringLiteral("delete-chat"),
        fill(wemb::i18n::tr("Удалить чат с {name}?"), {{"name", name.toStdString()}}),
        store::text::tr("Историю переписки нельзя будет восстановить."),
        {dialog_button(QStringLiteral("delete-chat-cancel"), store::text::tr("Отмена"),
                       ui::button_style::Style::Secondary),
         dialog_button(QStringLiteral("delete-chat-here"), store::text::tr("Удалить у меня"),
                       ui::button_style::Style::Secondary, ConfirmAction::DeleteHere),
         dialog_button(QStringLiteral("delete-chat-both"), store::text::tr("Удалить у меня и у собеседника"),
                       ui::button_style::Style::Destructive, ConfirmAction::DeleteBoth)},
        args);
}

void Sidebar::delete_chat(std::int64_t chat, bool for_all) {
    // The view leaves the chat before it is deleted, so that it does not stay on a chat that is
    // about to vanish.
    if (shell_.open().is_chat(chat))
        shell_.go_home();
    shell_.store().delete_chat(chat, for_all);
}

void Sidebar::set_auto_delete(std::int64_t chat, std::uint32_t seconds) {
    // Success needs no word here; a refusal goes to the user through failed(). Blocking and the
    // order of folders answer in the same way.
    shell_.store().set_auto_delete(chat, seconds).then(this, [this](store::Ack ack) {
        if (!ack)
            failed(ack.error());
    });
}

void Sidebar::report_chat(std::int64_t chat, const QString &reason) {
    shell_.store().complain(std::nullopt, chat, reason.toStdString());
}

// --- The community -------------------------------------------------------------------------------

void Sidebar::ask_leave_community(std::int64_t community) {
    // The question in Groups takes no id, so the id from the menu is first compared with the
    // loaded community. If another one has been opened since, nothing is asked.
    if (shell_.store().community && shell_.store().community->id == community)
        group::Groups::of(shell_).ask_leave_community();
}

void Sidebar::ask_delete_community(std::int64_t community) {
    const store::Store &store = shell_.store();
    // The title is taken only from a community with this very id, so the question cannot name a
    // different one from the one that would be deleted.
    const QString title =
        store.community && store.community->id == community ? store.community->title : QString();
    confirm(QStringLiteral("delete-community"),
            fill(wemb::i18n::tr("Удалить «{title}»?"), {{"title", title.toStdString()}}),
            store::text::tr("Все каналы и сообщения исчезнут у всех участников. Это нельзя отменить."),
            {dialog_button(QStringLiteral("confirm-cancel"), store::text::tr("Отмена"),
                           ui::button_style::Style::Secondary),
             dialog_button(QStringLiteral("confirm-action"), store::text::tr("Удалить сообщество"),
                           ui::button_style::Style::Destructive, ConfirmAction::DeleteCommunity)},
            {{QStringLiteral("community"), view_text(community)}});
}

void Sidebar::delete_community(std::int64_t community) {
    group::Groups::of(shell_).leave_after(shell_.store().delete_community(community),
                                          Place::community(community));
}

// --- Blocking ------------------------------------------------------------------------------------

void Sidebar::ask_block(const QString &person, const QString &name, bool block) {
    if (const auto id = view_id(person))
        ask_block(*id, name, block);
}

void Sidebar::ask_block(std::int64_t person, const QString &name, bool block) {
    // One dialog serves both directions. The block flag travels in args next to the person, and
    // confirmed() passes it on as it was when the question was asked, whatever has changed since.
    const QVariantMap args{{QStringLiteral("person"), view_text(person)}, {QStringLiteral("block"), block}};
    confirm(QStringLiteral("block"),
            fill(wemb::i18n::tr(block ? "Заблокировать {name}?" : "Разблокировать {name}?"),
                 {{"name", name.toStdString()}}),
            block ? store::text::tr("Вы не будете получать сообщения от этого человека.")
                  : store::text::tr("Вы снова сможете писать друг другу."),
            {dialog_button(QStringLiteral("block-cancel"), store::text::tr("Отмена"),
                           ui::button_style::Style::Secondary),
             dialog_button(QStringLiteral("block-confirm"),
                           block ? store::text::tr("Заблокировать") : store::text::tr("Разблокировать"),
                           block ? ui::button_style::Style::Destructive : ui::button_style::Style::Primary,
                           ConfirmAction::Block)},
            args);
}

void Sidebar::set_blocked(std::int64_t person, bool block) {
    shell_.store().block(person, block).then(this, [this](store::Ack ack) {
        if (!ack)
            failed(ack.error());
    });
}

void Sidebar::show_blocked() {
    open_dialog(QStringLiteral("BlockedDialog.qml"), {});
}

// Collects the blocked people from the chats in both lists; groups and the notes chat are left
// out. The id given is the person's and not the chat's, because ask_block() expects a person.
QVariantList Sidebar::blocked_people() const {
    QVariantList out;
    const store::Lists &lists = shell_.store().lists;
    for (const auto *list : {&lists.chats, &lists.archived})
        for (const auto &chat : *list) {
            if (!chat.blocked || chat.is_group || chat.is_saved)
                continue;
            // A chat without a peer stands for the person under its own id: chat 7 with peer 40
            // gives 40, and without a peer it gives 7.
            const std::int64_t person = chat.peer.value_or(chat.id);
            out.push_back(QVariantMap{{QStringLiteral("id"), view_text(person)},
                                      {QStringLiteral("name"), chat.name},
                                      {QStringLiteral("face"), theme::person_index(chat.peer_or_id)},
                                      {QStringLiteral("photo"), faces::chat_key(chat).value_or(QString())}});
        }
    return out;
}

// --- Folders -------------------------------------------------------------------------------------

folders::Draft *Sidebar::edit_folder(std::optional<Folder> folder, std::optional<std::int64_t> chat) {
    // No folder means a new one, and chat is a chat to start it with. The sidebar is the draft's
    // parent, so a draft still alive when the sidebar goes is deleted with it.
    auto *draft = new folders::Draft(std::move(folder), chat, this);
    // The counter only moves forward, so an answer that arrives for a closed editor finds no draft
    // under its key instead of a newer one.
    const qint64 key = next_draft_++;
    drafts_[key] = draft;
    QObject *dialog = open_dialog(QStringLiteral("FolderEditor.qml"),
                                  {{QStringLiteral("draft"), QVariant::fromValue(draft)},
                                   {QStringLiteral("draftKey"), QVariant::fromValue(key)}});
    // Without a dialog there is no destroyed signal to clean up after the draft, so it is removed
    // here at once, and the caller gets null.
    if (dialog == nullptr) {
        drafts_.erase(key);
        delete draft;
        return nullptr;
    }
    // The draft lives while its dialog does; a save still under way keeps only a weak handle.
    connect(dialog, &QObject::destroyed, draft, [this, draft, key] {
        drafts_.erase(key);
        // The draft is itself the receiver of the connection now running, so it is deleted later
        // from the event loop and not in the middle of its own call.
        draft->deleteLater();
    });
    draft->name_input()->focus();
    return draft;
}

QVariantList Sidebar::folder_rows(folders::Draft *draft) const {
    QVariantList out;
    if (draft == nullptr)
        return out;
    // Once the folder is full, chats outside it are disabled while the picked ones stay enabled;
    // otherwise a full folder could not be changed any more. Archived chats are not offered in
    // this list.
    const bool full = draft->chats().size() >= kFolderChats;
    for (const auto &chat : shell_.store().lists.chats) {
        const bool picked = draft->is_picked(chat.id);
        out.push_back(QVariantMap{
            {QStringLiteral("id"), view_text(chat.id)},
            {QStringLiteral("title"), chat.is_saved ? store::text::tr("Заметки") : chat.name},
            {QStringLiteral("kind"),
             chat.is_group ? store::text::tr("Группа") : store::text::tr("Личный чат")},
            {QStringLiteral("picked"), picked},
            {QStringLiteral("disabled"), !picked && full},
            {QStringLiteral("name"), chat.name},
            {QStringLiteral("face"), theme::person_index(chat.is_group ? chat.id : chat.peer_or_id)},
            {QStringLiteral("photo"), faces::chat_key(chat).value_or(QString())},
        });
    }
    return out;
}

void Sidebar::folder_save(folders::Draft *draft) {
    if (draft == nullptr || !draft->can_save())
        return;
    const Folder folder = draft->folder();
    draft->start_save(true);
    save_folder(folder, draft);
}

// An untouched draft closes at once; a changed one leads to the question in ask_leave(), which
// decides whether the editor closes.
void Sidebar::folder_cancel(folders::Draft *draft) {
    if (draft == nullptr)
        return;
    if (!draft->changed())
        close_dialogs(1);
    else
        ask_leave(draft);
}

void Sidebar::folder_delete(folders::Draft *draft) {
    // A draft for a new folder was opened for nothing, so there is nothing to delete. The true
    // tells confirmed() that an editor lies under the question.
    if (draft != nullptr && draft->opened_for())
        ask_delete_folder(*draft->opened_for(), true);
}

// Saves on behalf of an editor or, with a null draft, straight from a menu. The editor is closed
// after success and shows a failure itself; without one, a failure goes to the shell.
void Sidebar::save_folder(const Folder &folder, folders::Draft *draft) {
    QPointer<folders::Draft> held(draft);
    // Kept apart from held, because a null held has two meanings by the time the answer comes:
    // there was no draft, or it was destroyed while the save was under way.
    const bool with_draft = draft != nullptr;
    shell_.store().save_folder(folder).then(this, [this, held, with_draft](store::Ack ack) {
        if (!with_draft) {
            if (!ack)
                failed(ack.error());
            return;
        }
        // The draft is gone and so is its editor. Closing a dialog now would close whatever else
        // has been opened since.
        if (!held)
            return;
        if (ack)
            close_dialogs(1);
        else
            held->save_failed(ack.error());
    });
}

void Sidebar::ask_delete_folder(const Folder &folder, bool from_editor) {
    confirm(QStringLiteral("confirm"),
            fill(wemb::i18n::tr("Удалить папку «{a0}»?"), {{"a0", folder.name.toStdString()}}),
            store::text::tr("Чаты из неё останутся в общем списке."),
            {dialog_button(QStringLiteral("confirm-cancel"), store::text::tr("Отмена"),
                           ui::button_style::Style::Secondary),
             dialog_button(QStringLiteral("confirm-action"), store::text::tr("Удалить"),
                           ui::button_style::Style::Destructive, ConfirmAction::DeleteFolder)},
            {{QStringLiteral("folder"), view_text(folder.id)}, {QStringLiteral("fromEditor"), from_editor}});
}

void Sidebar::ask_leave(folders::Draft *draft) {
    qint64 key = 0;
    // The confirmation is given the draft's key and not its pointer, so that an answer given after
    // the draft is gone can be recognised. The map is small, and a walk through it finds the key.
    for (const auto &[k, d] : drafts_)
        if (d == draft)
            key = k;
    const bool valid = draft->valid();
    QVariantList buttons{dialog_button(QStringLiteral("folder-keep-editing"),
                                       store::text::tr("Продолжить правку"),
                                       ui::button_style::Style::Secondary),
                         dialog_button(QStringLiteral("folder-drop"), store::text::tr("Не сохранять"),
                                       ui::button_style::Style::Secondary, ConfirmAction::Drop)};
    // Saving is offered only for a draft that can be saved. Otherwise the question has two
    // buttons, and its text says what is missing.
    if (valid)
        buttons.push_back(dialog_button(QStringLiteral("folder-keep-save"), store::text::tr("Сохранить"),
                                        ui::button_style::Style::Primary, ConfirmAction::KeepSave));
    confirm(QStringLiteral("folder-leave"), store::text::tr("Сохранить изменения?"),
            valid ? QString() : store::text::tr("Чтобы сохранить папку, нужны название и хотя бы один чат."),
            buttons, {{QStringLiteral("draft"), key}}, 32.5);
}

void Sidebar::order_folders(const std::vector<std::int64_t> &order) {
    shell_.store().order_folders(order).then(this, [this](store::Ack ack) {
        if (!ack)
            failed(ack.error());
    });
}

void Sidebar::toggle_in_folder(std::int64_t folder_id, std::int64_t chat) {
    const Folder *found = find_folder(folders_, folder_id);
    if (found == nullptr)
        return;
    // The change is made on a copy and sent to the store; folders_ stays as it is until
    // refresh_rows() reads the folders again. With chats 3 and 7 in the folder, toggling 7 leaves
    // 3, and toggling 9 gives 3, 7, 9.
    Folder folder = *found;
    auto &ids = folder.conversation_ids;
    if (std::find(ids.begin(), ids.end(), chat) != ids.end())
        std::erase(ids, chat);
    else
        ids.push_back(chat);
    save_folder(folder, nullptr);
}

// --- Dialogs -------------------------------------------------------------------------------------

void Sidebar::confirmed(int action, const QVariantMap &args) {
    // The question itself is closed first, before the action is even known. Later calls of
    // close_dialogs(1) in this method therefore reach the folder editor that lay under it.
    close_dialogs(1);
    const auto chosen = ui::enum_of<ConfirmAction>(action);
    if (!chosen)
        return;
    switch (*chosen) {
    case ConfirmAction::DeleteHere:
    case ConfirmAction::DeleteBoth:
        return delete_chat(args.value(QStringLiteral("chat")).toLongLong(),
                           *chosen == ConfirmAction::DeleteBoth);
    case ConfirmAction::DeleteCommunity:
        return delete_community(args.value(QStringLiteral("community")).toLongLong());
    case ConfirmAction::Block:
        return set_blocked(args.value(QStringLiteral("person")).toLongLong(),
                           args.value(QStringLiteral("block")).toBool());
    case ConfirmAction::DeleteFolder:
        // The editor closes without waiting for the store's answer; if the deletion fails, the
        // user learns of it through failed().
        if (args.value(QStringLiteral("fromEditor")).toBool())
            close_dialogs(1);
        shell_.store()
            .delete_folder(args.value(QStringLiteral("folder")).toLongLong())
            .then(this, [this](store::Ack ack) {
                if (!ack)
                    failed(ack.error());
            });
        return;
    case ConfirmAction::Drop:
    case ConfirmAction::KeepSave: {
        const auto it = drafts_.find(args.value(QStringLiteral("draft")).toLongLong());
        folders::Draft *draft = it != drafts_.end() ? it->second.data() : nullptr;
        // The editor may have been closed while the question was open. Its draft is then no longer
        // in the map, and there is nothing to drop or save.
        if (draft == nullptr)
            return;
        // Closing the editor is enough to discard the changes: the handler set in edit_folder()
        // removes the draft once the dialog is destroyed.
        if (*chosen == ConfirmAction::Drop) {
            close_dialogs(1);
            return;
        }
        // The editor stays open during the save; save_folder() closes it on success and leaves it
        // with the error otherwise.
        const Folder folder = draft->folder();
        draft->start_save(false);
        save_folder(folder, draft);
        return;
    }
    }
}

QVariant Sidebar::picture(const QString &key) const {
    if (key.isEmpty())
        return {};
    const QImage image = shell_.picture(key);
    return faces::view_image(image);
}

QObject *Sidebar::open_dialog(const QString &file, QVariantMap properties) {
    // Every dialog opened here gets the sidebar as a property, next to its own, so that its QML
    // has the object to call back.
    properties.insert(QStringLiteral("sidebar"), QVariant::fromValue(this));
    return shell::open_dialog(shell_.window(), components_, QStringLiteral("sidebar"), file, properties);
}

QObject *Sidebar::confirm(const QString &name, const QString &title, const QString &text,
                          QVariantList buttons, QVariantMap args, double width_rem) {
    return open_dialog(QStringLiteral("SidebarConfirm.qml"), {{QStringLiteral("name"), name},
                                                              {QStringLiteral("title"), title},
                                                              {QStringLiteral("text"), text},
                                                              {QStringLiteral("buttons"), buttons},
                                                              {QStringLiteral("args"), args},
                                                              {QStringLiteral("widthRem"), width_rem}});
}

void Sidebar::close_dialogs(int n) {
    // A window without a root item has no dialogs to close, and the call does nothing.
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->dialogs()->close(n);
}

void Sidebar::failed(const QString &text) {
    shell_.on_failure(text);
}

} // namespace wemb::shell::sidebar
