// Which chats the sidebar lists, its tabs and their menus, the chat menu, and the folder draft.
#include "shell/sidebar/folders.hpp"
#include "shell/sidebar/listing.hpp"
#include "shell/sidebar/menus.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::sidebar {
namespace {

// Leaves all else at the defaults of store::Chat, so a test sets just the flags it is about, after
// the call. The expectations count on a default chat being read, unmuted, unpinned and not the
// notes chat.
store::Chat chat(std::int64_t id, QString name, bool group = false) {
    store::Chat c;
    c.id = id;
    c.name = std::move(name);
    c.is_group = group;
    return c;
}

// Owns the rows a listing is made from. A Listing holds pointers to chats, so this object must
// outlive it, and a Listing taken before chats or archived change must be made again before its
// chats are read.
struct Lists {
    std::vector<store::Chat> chats, archived;
    std::vector<Folder> folders;

    Listing list(QString search = {}, Tab tab = {}, bool archive = false) const {
        // The qualifier is needed: inside this member the plain name would find the member itself,
        // not the free function. The braces fill the input by position: main list, archive,
        // folders, search, tab, archive flag.
        return sidebar::list({&chats, &archived, &folders, std::move(search), tab, archive});
    }
};

// The listed chats' ids, which the listing's own ids must repeat.
std::vector<std::int64_t> ids(const Listing &l) {
    std::vector<std::int64_t> out;
    for (const auto *c : l.chats)
        out.push_back(c->id);
    // A non-fatal check, so the ids are still returned and the caller's own comparison runs as
    // well.
    EXPECT_EQ(l.ids, out);
    return out;
}

using Ids = std::vector<std::int64_t>;

// The fixture behind most expected id lists: 1 to 4 in the main list, 5 and 6 in the archive.
// Changing a flag or a name here shifts the results of several tests.
Lists sample() {
    Lists l;
    store::Chat notes = chat(1, "Тимофей");
    notes.is_saved = true;
    l.chats = {notes, chat(2, "Аня"), chat(3, "Курс матана", true), chat(4, " Борис")};
    // Indexes are positions, not ids: chats[1] is chat 2, muted with two unread, and chats[3] is
    // chat 4, unread by its mark with no count set. Chat 3 stays read.
    l.chats[1].is_muted = true;
    l.chats[1].unread = 2;
    l.chats[3].marked_unread = true;
    l.archived = {chat(5, "Старый курс", true), chat(6, "Аня из школы")};
    // The two flags are exclude muted, then exclude read. Folder 10 names its chats out of list
    // order and includes 99, which no list holds, so a listing has to skip it and reorder the
    // rest.
    l.folders = {Folder{10, "Учёба", {3, 1, 99}, false, false}, Folder{11, "Тихо", {2, 3, 4}, true, true}};
    return l;
}

TEST(Listing, EachRuleListsItsChats) {
    const Lists l = sample();
    struct Case {
        const char *what;
        QString search;
        Tab tab;
        bool archive;
        Ids listed;
        bool archive_row;
    };
    // Folder 11 holds 2, 3 and 4: chat 2 drops as muted, 3 as read, and 4 stays through its unread
    // mark. The first search case passes tab 10 and the archive flag too, yet finds chat 2, which
    // is not in that folder, so a search overrides both.
    const Case cases[] = {
        {"all but the notes chat, with the archive row", "", std::nullopt, false, {2, 3, 4}, true},
        {"personal", "", kPersonal, false, {2, 4}, false},
        {"groups", "", kGroups, false, {3}, false},
        {"a folder lists the notes chat too, in the list's order", "", 10, false, {1, 3}, false},
        {"exclusions drop the muted and the read", "", 11, false, {4}, false},
        {"a gone folder counts as all", "", 12, false, {2, 3, 4}, true},
        {"the archive", "", std::nullopt, true, {5, 6}, false},
        {"search: main list, then the archive", "аня", 10, true, {2, 6}, false},
        {"search does not trim", " б", std::nullopt, false, {4}, false},
        {"search finds the notes chat", "тимо", std::nullopt, false, {1}, false},
    };
    for (const auto &c : cases) {
        const Listing got = l.list(c.search, c.tab, c.archive);
        EXPECT_EQ(ids(got), c.listed) << c.what;
        EXPECT_EQ(got.archive_row, c.archive_row) << c.what;
    }
}

TEST(Listing, HeadingStripAndNotesFollowTheView) {
    Lists l = sample();
    // Searches with folder 10 selected, to show that the tab's title, edit button and strip give
    // way to the search.
    Listing got = l.list(QStringLiteral("аня"), 10);
    EXPECT_FALSE(got.tab_strip);
    EXPECT_EQ(got.heading, Listing::Heading::Chats);
    EXPECT_EQ(got.title, "Чаты") << "a search shows no folder's name";
    EXPECT_FALSE(got.edit_folder);
    EXPECT_FALSE(got.new_chat);
    EXPECT_EQ(l.list(QStringLiteral("нет такого")).heading, Listing::Heading::Spacer);

    got = l.list({}, 10);
    EXPECT_EQ(got.title, "Учёба");
    EXPECT_TRUE(got.edit_folder);
    EXPECT_FALSE(got.new_chat);
    EXPECT_TRUE(got.tab_strip);
    // Folder 10 lists chats 1 and 3, and neither has a count or a mark. The next check covers both
    // ways of being unread: chat 2 by its count, though muted, and chat 4 by its mark.
    EXPECT_EQ(unread_of(got.chats), Ids{}) << "read chats only";
    EXPECT_EQ(unread_of(l.list().chats), (Ids{2, 4})) << "marked unread counts";

    got = l.list({}, std::nullopt, true);
    EXPECT_EQ(got.heading, Listing::Heading::Archive);
    EXPECT_FALSE(got.tab_strip);

    // An empty archive leaves the normal list, still without the strip.
    l.archived.clear();
    // Asks for the archive while it is empty: archive_view reports what is really shown, not what
    // was asked for, so a caller has to read it back.
    got = l.list({}, std::nullopt, true);
    EXPECT_FALSE(got.archive_view);
    EXPECT_EQ(ids(got), (Ids{2, 3, 4}));
    EXPECT_FALSE(got.tab_strip);
    EXPECT_EQ(got.heading, Listing::Heading::Chats);

    // No group and no folder: no strip; "Группы" stays filtered and shows the first-chat block.
    l.chats.erase(l.chats.begin() + 2);
    l.folders.clear();
    // The erased row was chat 3, the sole group. The earlier listing's pointers went stale with
    // that erase, so got is replaced before anything reads it.
    got = l.list({}, kGroups);
    EXPECT_FALSE(got.tab_strip);
    EXPECT_TRUE(got.chats.empty());
    EXPECT_TRUE(got.first_chat);

    // Starts from the full sample again, then makes chats 2 and 4 read. Folder 11 then still has
    // members, but its exclusions hide them all, which must report empty_folder and not
    // first_chat.
    l = sample();
    l.chats[1].is_muted = false;
    l.chats[1].unread = 0;
    l.chats[3].marked_unread = false;
    l.chats[3].is_muted = false;
    got = l.list({}, 11);
    EXPECT_TRUE(got.empty_folder);
    EXPECT_FALSE(got.first_chat);
}

// A batch's changes followed in place list what a listing made afresh lists, and replayed on the rows
// before the batch they give the rows after it.
TEST(Listing, ABatchFollowedInPlaceListsWhatAFreshListingLists) {
    using store::Json;
    // Builds a row as the store receives it, with the id as a string. extra is merged last, so
    // {"unread", 3} replaces the default 0.
    const auto row = [](std::int64_t id, Json extra = Json::object()) {
        Json c = {{"id", std::to_string(id)}, {"name", "Чат " + std::to_string(id)}, {"unread", 0}};
        c.update(extra);
        return Json{{"conversation", c}};
    };
    // A reset is itself one change in a batch, so it is wrapped in an array like the others.
    const auto reset = [](Json rows) { return Json::array({Json{{"reset", std::move(rows)}}}); };
    const Json group = {{"kind", "group"}}, saved = {{"is_saved", true}}, unread = {{"unread", 3}};
    // Indexes count the changes before them in the same batch. With 7 and 8 archived, insert(0,
    // row(30)) then remove(2) takes out chat 8, at an index that exists once 30 is in.
    const auto insert = [](std::size_t at, Json r) { return Json{{"insert", {{"index", at}, {"row", r}}}}; };
    const auto update = [](std::size_t at, Json r) { return Json{{"update", {{"index", at}, {"row", r}}}}; };
    const auto remove = [](std::size_t at) { return Json{{"remove", {{"index", at}}}}; };
    // A long run, applied in one go.
    Json many = Json::array();
    // Every third id from 500 on is a group, so the personal tab, which this run is tried on, has
    // to leave out rows in the midst of the inserted ones.
    for (std::size_t i = 0; i < 40; ++i)
        many.push_back(insert(2 * i, row(std::int64_t(500 + i), i % 3 == 0 ? group : Json::object())));
    struct Case {
        const char *what;
        Tab tab;
        bool archive;
        Json chats, archived;
    };
    // Each case starts from chats 1 to 6 (1 the notes, 2 unread, 5 a group) and archived 7 and 8.
    // In the first, inserting 20 at 1 gives 1, 20, 2, 3, 4, 5, 6, so remove(4) takes out chat 4
    // and the view lists 20, 2, 3, 5, 6.
    const Case cases[] = {
        {"a chat inserted, one removed", std::nullopt, false, Json::array({insert(1, row(20)), remove(4)}),
         Json::array()},
        {"a chat moved to the top, as the core pins it", std::nullopt, false,
         Json::array({remove(3), insert(0, row(4, {{"is_pinned", true}}))}), Json::array()},
        {"a chat that becomes a group leaves the personal tab", kPersonal, false,
         Json::array({update(2, row(3, group))}), Json::array()},
        {"a group that is no longer one joins it", kPersonal, false, Json::array({update(4, row(5))}),
         Json::array()},
        {"the groups tab follows inserts and removals", kGroups, false,
         Json::array({insert(0, row(21, group)), remove(5), insert(3, row(22))}), Json::array()},
        {"a folder that leaves out read chats drops one read and takes one unread", 10, false,
         Json::array({update(1, row(2)), update(2, row(3, unread))}), Json::array()},
        {"the notes chat stays out", std::nullopt, false, Json::array({update(0, row(1, saved))}),
         Json::array()},
        {"a long run of inserts among the rows", kPersonal, false, many, Json::array()},
        {"the archive's view follows the archive", std::nullopt, true, Json::array({remove(0)}),
         Json::array({insert(0, row(30)), remove(2)})},
        {"the archive's view follows a chat changed in place", std::nullopt, true, Json::array(),
         Json::array({update(1, row(8, unread))})},
        {"the last archived chat leaves: the archive row goes", std::nullopt, false, Json::array(),
         Json::array({remove(1), remove(0)})},
        {"the last group leaves: the strip goes", std::nullopt, false, Json::array({remove(4), remove(0)}),
         Json::array()},
        {"a reset that keeps most chats, one moved and one new", std::nullopt, false,
         reset(Json::array({row(1, saved), row(2, unread), row(4), row(3), row(5, group), row(6), row(9)})),
         Json::array()},
        {"a reset that keeps few chats", kGroups, false, reset(Json::array({row(9), row(10, group)})),
         Json::array()},
    };
    for (const auto &c : cases) {
        store::Lists lists;
        lists.apply({{"conversations", reset(Json::array({row(1, saved), row(2, unread), row(3), row(4),
                                                          row(5, group), row(6)}))},
                     {"archived", reset(Json::array({row(7), row(8, group)}))}});
        // The folder that leaves out read chats, present for its own case: without it the strip shows
        // while a group does.
        std::vector<Folder> folders;
        // In its case the folder first lists chat 2 alone. The batch makes 2 read and 3 unread, so
        // one leaves and the other enters although neither row moved.
        if (c.tab == 10)
            folders.push_back(Folder{10, "Новые", {1, 2, 3, 4, 21}, false, true});
        // Holds pointers to the store's lists, so the same input describes the rows before the
        // batch and, once it is applied, the rows after it.
        const ListInput in{&lists.chats, &lists.archived, &folders, {}, c.tab, c.archive};
        Listing followed = list(in);
        // Copied before follow, which rewrites followed in place; the old ids are needed below to
        // replay the changes on.
        std::vector<std::int64_t> replayed = followed.ids;
        lists.apply({{"conversations", c.chats}, {"archived", c.archived}});
        // The order matters: list, apply the batch, then follow. follow reads the records of what
        // changed that the store keeps beside its lists, and brings the older listing up to the
        // new rows.
        const auto changes = follow(followed, in, {&lists.chats_changed, &lists.chats_brought},
                                    {&lists.archived_changed, &lists.archived_brought});
        // Fatal, because an empty result means the listing could not be followed and the loop
        // below dereferences it.
        ASSERT_TRUE(changes) << c.what;
        const Listing fresh = list(in);
        EXPECT_EQ(ids(followed), fresh.ids) << c.what;
        EXPECT_EQ(followed.places, fresh.places) << c.what;
        // Compares addresses, not contents: a followed listing must point at the rows where they
        // lie now, even for chats whose place in the view did not change.
        EXPECT_EQ(followed.chats, fresh.chats) << c.what;
        EXPECT_EQ(followed.groups, fresh.groups) << c.what;
        EXPECT_EQ(followed.grouped, fresh.grouped) << c.what;
        EXPECT_EQ(followed.archive_row, fresh.archive_row) << c.what;
        EXPECT_EQ(followed.tab_strip, fresh.tab_strip) << c.what;
        EXPECT_EQ(followed.first_chat, fresh.first_chat) << c.what;
        EXPECT_EQ(followed.empty_folder, fresh.empty_folder) << c.what;
        EXPECT_EQ(followed.heading, fresh.heading) << c.what;
        // Replays as a view would: drop rows start to end, end excluded, then put in count rows.
        // New ids are read from the final list at the same start, so this works when all rows
        // before start are already final. For the first case, 0, 0, 1 puts in 20, then 3, 4, 0
        // drops chat 4.
        for (const Listed &l : *changes) {
            // Checked first, and fatally, since erasing past the end of the vector would be
            // undefined behaviour.
            ASSERT_LE(l.end, replayed.size()) << c.what;
            replayed.erase(replayed.begin() + std::ptrdiff_t(l.start),
                           replayed.begin() + std::ptrdiff_t(l.end));
            replayed.insert(replayed.begin() + std::ptrdiff_t(l.start),
                            fresh.ids.begin() + std::ptrdiff_t(l.start),
                            fresh.ids.begin() + std::ptrdiff_t(l.start + l.count));
        }
        EXPECT_EQ(replayed, fresh.ids) << c.what;
    }

    // One chat changed in place is told as that one row replaced, not as a removal and an insertion.
    store::Lists lists;
    lists.apply({{"conversations", reset(Json::array({row(2), row(3), row(4)}))}});
    // A named vector, because the input keeps its address and is used again after the batch.
    const std::vector<Folder> none;
    const ListInput in{&lists.chats, &lists.archived, &none, {}, std::nullopt, false};
    Listing followed = list(in);
    lists.apply({{"conversations", Json::array({update(1, row(3, unread))})}});
    auto changes = follow(followed, in, {&lists.chats_changed, &lists.chats_brought},
                          {&lists.archived_changed, &lists.archived_brought});
    ASSERT_TRUE(changes);
    // Chat 3 sits at index 1: rows 1 up to 2 go and one row comes in their place. A removal and an
    // insertion would give the same ids, so the replay above could not tell them apart.
    EXPECT_EQ(*changes, (std::vector<Listed>{{1, 2, 1, 0}}));

    // A search is listed afresh.
    const ListInput search{&lists.chats, &lists.archived, &none, QStringLiteral("чат"), std::nullopt, false};
    followed = list(search);
    lists.apply({{"conversations", Json::array({insert(0, row(9))})}});
    // An empty result tells the caller to call list again, even though the new chat's name matches
    // the search.
    EXPECT_FALSE(follow(followed, search, {&lists.chats_changed, &lists.chats_brought},
                        {&lists.archived_changed, &lists.archived_brought}));
}

// Three built-in tabs come before the folders, so folder n of the vector is at tabs[3 + n]; with
// three folders that makes six tabs.
TEST(Tabs, KeysSelectionUnreadAndMoves) {
    Lists l = sample();
    l.folders.push_back(Folder{12, "Ещё", {2}, false, false});
    // Qualified because the variable being declared already hides the function of the same name in
    // its own initializer.
    auto tabs = sidebar::tabs(l.folders, 11);
    ASSERT_EQ(tabs.size(), 6u);
    EXPECT_EQ(tabs[0].id, "folder-0");
    EXPECT_EQ(tabs[1].id, "folder--1");
    EXPECT_EQ(tabs[2].id, "folder--2");
    EXPECT_EQ(tabs[4].id, "folder-11");
    EXPECT_TRUE(tabs[4].selected);
    EXPECT_EQ(tab_unread(l.chats, tabs[0].key, l.folders), (Ids{2, 4}));
    // The groups tab holds chat 3 alone, which is read, so it has nothing to mark as read.
    EXPECT_EQ(tab_unread(l.chats, tabs[2].key, l.folders), Ids{});
    EXPECT_EQ(tab_unread(l.chats, tabs[4].key, l.folders), Ids{4}) << "the muted chat is left out";
    EXPECT_FALSE(tabs[3].left);
    // left and right carry the whole folder order after the move, not an offset, and are empty
    // where no move is possible. From 10, 11, 12, moving 10 right and moving 11 left both give 11,
    // 10, 12.
    EXPECT_EQ(*tabs[3].right, (Ids{11, 10, 12}));
    EXPECT_EQ(*tabs[4].left, (Ids{11, 10, 12}));
    EXPECT_EQ(*tabs[4].right, (Ids{10, 12, 11}));
    EXPECT_FALSE(tabs[5].right);

    // A gone folder: "Все" looks selected.
    tabs = sidebar::tabs(l.folders, 99);
    EXPECT_TRUE(tabs[0].selected);

    // The menus: built-in tabs hold "Новая папка" alone; ten folders disable it.
    auto menu = tab_menu(tabs[1], 9, {});
    // The second argument is the number of folders: nine still allow a new one, ten do not.
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].action, int(sidebar::Action::NewFolder));
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_FALSE(tab_menu(tabs[1], 10, {})[0].enabled);
    // The third argument is the tab's unread chats. Folder 10 has none, so the entry that marks
    // them read is disabled but keeps its place, and the indexes below hold.
    menu = tab_menu(tabs[3], 3, tab_unread(l.chats, tabs[3].key, l.folders));
    ASSERT_EQ(menu.size(), 8u);
    EXPECT_EQ(menu[1].kind, Entry::Kind::Destructive);
    EXPECT_FALSE(menu[2].enabled) << "nothing to read";
    EXPECT_FALSE(menu[4].enabled) << "the first folder cannot move left";
    EXPECT_TRUE(menu[5].enabled);
    // The entry carries the full order of the three folders, ready to send.
    EXPECT_EQ(menu[5].args.value("order").toList().size(), 3);

    const std::vector<Folder> one{Folder{10, "Одна", {2}, false, false}};
    // A lone folder is first and last at once, so both moves are disabled. Chat 2 is unread and
    // this folder excludes nothing, so the read entry is enabled.
    tabs = sidebar::tabs(one, 10);
    menu = tab_menu(tabs[3], 1, tab_unread(l.chats, tabs[3].key, one));
    EXPECT_FALSE(menu[4].enabled);
    EXPECT_FALSE(menu[5].enabled);
    EXPECT_TRUE(menu[2].enabled);
}

// Flattens a menu to its texts, with a dash for a separator, so one comparison checks both
// presence and order. Submenus are not entered; tests look at their entries directly.
std::vector<QString> labels(const std::vector<Entry> &menu) {
    std::vector<QString> out;
    for (const auto &e : menu)
        out.push_back(e.kind == Entry::Kind::Separator ? QStringLiteral("—") : e.text);
    return out;
}

TEST(ChatMenu, EntriesFollowTheChat) {
    store::Connection plain, timed;
    timed.features = {"auto_delete"};
    store::Chat notes = chat(1, "Тимофей");
    notes.is_saved = true;
    // Being the notes chat outweighs the connection's auto_delete feature: pinning is all that is
    // offered.
    EXPECT_EQ(labels(chat_menu(notes, {}, timed, true)), std::vector<QString>{"Закрепить"});

    store::Chat group = chat(3, "Курс", true);
    // The group has a peer and the connection has the feature, yet no timer or block entry
    // appears: those belong to chats with a person.
    group.peer = 5;
    EXPECT_EQ(labels(chat_menu(group, {}, timed, false)),
              (std::vector<QString>{"Закрепить", "Выключить звук", "Пометить как непрочитанное",
                                    "Архивировать", "Добавить в папку", "—", "Покинуть группу"}));

    store::Chat person = chat(2, "Аня");
    person.peer = 42;
    // Turns every toggle on at once, so each label must show its opposite action.
    person.is_pinned = person.is_muted = person.is_archived = person.marked_unread = person.blocked = true;
    person.auto_delete = 86400;
    auto menu = chat_menu(person, {}, timed, true);
    EXPECT_EQ(labels(menu), (std::vector<QString>{"Открепить", "Включить звук", "Пометить как прочитанное",
                                                  "Вернуть из архива", "Добавить в папку", "Автоудаление",
                                                  "Разблокировать", "Пожаловаться", "—", "Удалить чат"}));
    EXPECT_EQ(menu[2].action, int(sidebar::Action::Read)) << "marked unread is read with read_all";
    // The argument is the state to set, not the current one: this person is blocked, so the entry
    // sends false.
    EXPECT_EQ(menu[6].args.value("block").toBool(), false);
    EXPECT_EQ(menu[6].args.value("person").toLongLong(), 42);
    const auto &timer = menu[5].entries;
    ASSERT_EQ(timer.size(), 4u);
    EXPECT_TRUE(timer[1].checked);
    // This value is not among the four choices offered, so none may be checked; the menu must not
    // round to a near one.
    person.auto_delete = 3600;
    const auto other = chat_menu(person, {}, timed, true);
    for (const auto &e : other[5].entries)
        EXPECT_FALSE(e.checked);
    // Without a peer there is nobody to block or report, and this connection lacks the timer
    // feature, so those three entries go while the rest keep their order.
    person.peer.reset();
    EXPECT_EQ(labels(chat_menu(person, {}, plain, false)),
              (std::vector<QString>{"Открепить", "Включить звук", "Пометить как прочитанное",
                                    "Вернуть из архива", "Добавить в папку", "—", "Удалить чат"}));
}

TEST(ChatMenu, FolderSubmenuKeepsAFolderFromEmptyingAndFillingUp) {
    store::Chat person = chat(2, "Аня");
    // One hundred ids, 100 to 199, none of them chat 2: the folder is full and the chat is not in
    // it.
    std::vector<std::int64_t> hundred;
    for (int i = 100; i < 200; ++i)
        hundred.push_back(i);
    const std::vector<Folder> folders{Folder{10, "Одна", {2}, false, false},
                                      Folder{11, "Полная", hundred, false, false},
                                      Folder{12, "Двое", {2, 5}, false, false}};
    // Entry 4 is the folder submenu. Its entries are copied, since the menu is a temporary that
    // ends with this statement.
    auto sub = chat_menu(person, folders, {}, false)[4].entries;
    ASSERT_EQ(sub.size(), 5u);
    EXPECT_TRUE(sub[0].checked);
    EXPECT_FALSE(sub[0].enabled) << "its only chat";
    EXPECT_FALSE(sub[1].checked);
    EXPECT_FALSE(sub[1].enabled) << "full";
    // Chat 2 can leave this folder because chat 5 would remain, unlike the first folder, which it
    // would empty.
    EXPECT_TRUE(sub[2].enabled);
    EXPECT_EQ(sub[3].kind, Entry::Kind::Separator);
    EXPECT_EQ(sub[4].text, "Новая папка…");
    EXPECT_TRUE(sub[4].enabled);

    sub = chat_menu(person, {}, {}, false)[4].entries;
    ASSERT_EQ(sub.size(), 1u) << "no folders: no separator";
    // Ten folders with room to spare, so the limit on their number is what disables the last
    // entry.
    std::vector<Folder> ten(10, Folder{1, "x", {2, 3}, false, false});
    EXPECT_FALSE(chat_menu(person, ten, {}, false)[4].entries.back().enabled);
}

TEST(ChatMenu, PlainEntriesSendTheOppositeState) {
    store::Chat c = chat(2, "Аня");
    c.is_pinned = true;
    using store::ChatFlag;
    // Returns the value to send for a flag: a pinned chat gives false, and flags that are off give
    // true.
    EXPECT_FALSE(chat_mark(ChatFlag::Pinned, c));
    EXPECT_TRUE(chat_mark(ChatFlag::Muted, c));
    EXPECT_TRUE(chat_mark(ChatFlag::Unread, c));
    // Read and Unread are separate flags here, not opposites: both give true for the same chat.
    EXPECT_TRUE(chat_mark(ChatFlag::Read, c));
    EXPECT_TRUE(chat_mark(ChatFlag::Archived, c));
}

TEST(FolderDraft, ValidChangedAndTheSavedFolder) {
    using folders::Draft;
    // The arguments are the folder being edited and a chat to pick at the start; with neither, the
    // draft is a new, empty folder.
    Draft fresh(std::nullopt, std::nullopt);
    EXPECT_FALSE(fresh.changed());
    EXPECT_FALSE(fresh.valid());
    // Twelve letters pass and thirteen do not. They take 24 bytes in UTF-8, so the limit has to
    // count letters, not bytes.
    fresh.name_input()->edited(QStringLiteral("абвгдеёжзийк"), 12);
    fresh.toggle(5);
    EXPECT_TRUE(fresh.valid()) << "twelve Cyrillic letters";
    fresh.name_input()->edited(QStringLiteral("абвгдеёжзийкл"), 13);
    EXPECT_FALSE(fresh.valid());
    EXPECT_TRUE(fresh.name_too_long());
    fresh.name_input()->edited(QStringLiteral("   "), 3);
    EXPECT_FALSE(fresh.valid()) << "spaces only";
    fresh.name_input()->edited(QStringLiteral("  Учёба "), 3);
    fresh.toggle(3);
    fresh.toggle(4);
    // The built folder has its name trimmed, and an id of 0 because it was not made from an
    // existing one.
    const Folder f = fresh.folder();
    EXPECT_EQ(f.name, "Учёба");
    EXPECT_EQ(f.id, 0);
    EXPECT_EQ(f.conversation_ids, (Ids{5, 3, 4})) << "picking order";

    Draft from_menu(std::nullopt, 7);
    EXPECT_TRUE(from_menu.changed()) << "one chat picked";
    EXPECT_FALSE(from_menu.valid()) << "until named";

    Draft edit(Folder{10, "Учёба", {3, 1}, false, true}, 99);
    EXPECT_EQ(edit.chats(), (Ids{3, 1})) << "the chat argument is not used for a folder";
    edit.name_input()->edited(QStringLiteral(" Учёба  "), 1);
    EXPECT_FALSE(edit.changed()) << "spaces around the name";
    // Toggling twice removes chat 3 and adds it back at the end, so 3, 1 becomes 1, 3. The
    // comparison with the opened folder must therefore ignore order.
    edit.toggle(3);
    edit.toggle(3);
    EXPECT_EQ(edit.chats(), (Ids{1, 3}));
    EXPECT_FALSE(edit.changed()) << "the order does not count";
    edit.set_exclude_read(false);
    EXPECT_TRUE(edit.changed());
    // Putting the old value back clears changed(): the draft is compared with the folder it was
    // opened on, not flagged at the first edit.
    edit.set_exclude_read(true);
    EXPECT_FALSE(edit.changed());
    // The draft is valid here, but with nothing changed there is nothing to save.
    EXPECT_FALSE(edit.can_save());
    edit.set_exclude_muted(true);
    EXPECT_TRUE(edit.can_save());
    EXPECT_EQ(edit.folder().id, 10);
    // A started save blocks another one until save_failed ends it, which also keeps the text to
    // show.
    edit.start_save(true);
    EXPECT_FALSE(edit.can_save()) << "busy";
    edit.save_failed(QStringLiteral("Не удалось сохранить папку"));
    EXPECT_TRUE(edit.can_save());
    EXPECT_EQ(edit.error(), "Не удалось сохранить папку");
    edit.start_save(false);
    EXPECT_EQ(edit.error(), "Не удалось сохранить папку") << "the leave question's save keeps the text";
    // The argument decides whether the earlier error is cleared when a save starts: true clears
    // it, false leaves it.
    edit.start_save(true);
    EXPECT_TRUE(edit.error().isEmpty());
}

} // namespace
} // namespace wemb::shell::sidebar
