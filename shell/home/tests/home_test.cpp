// The home page's people: the three sources, their keys and chats, the order and the online summary,
// the muted lines, the menu flags and the page's blocks.
#include "shell/home/home.hpp"
#include "shell/tests/support.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::home {
namespace {

store::Chat direct(std::int64_t id, std::int64_t peer, QString name, bool online = false) {
    store::Chat c;
    c.id = id;
    c.peer = peer;
    c.peer_or_id = peer;
    c.name = std::move(name);
    c.peer_online = online;
    return c;
}

store::Friend listed(std::int64_t id, QString name, std::optional<QString> account) {
    store::Friend f;
    f.id = id;
    f.name = std::move(name);
    f.mobile_account_id = std::move(account);
    return f;
}

people::Someone someone(QString id, QString name, std::optional<QString> username = std::nullopt) {
    return {std::move(id), std::move(name), std::move(username)};
}

std::vector<QString> names(const std::vector<Person> &people) {
    std::vector<QString> out;
    for (const auto &p : people)
        out.push_back(p.name);
    return out;
}

struct Listed {
    std::vector<Person> people;
    bool known = false;
};

// The people as the page lists and its rows make them.
Listed people_of(const std::optional<people::Friendship> &friendship,
                 const std::optional<std::vector<store::Friend>> &friends,
                 const std::vector<store::Chat> &chats, const std::vector<store::Chat> &archived) {
    const PeopleRefs refs = people_refs(friendship, friends, chats, archived);
    Listed out{{}, refs.known};
    for (const auto &ref : refs.people)
        out.people.push_back(person_of(ref, friendship, friends));
    return out;
}

TEST(HomePeople, TextKeyWrapsAndTakesTheAbsoluteValue) {
    EXPECT_EQ(text_key(""), 7);
    EXPECT_EQ(text_key("a"), 7 * 31 + 97);
    // Long enough to overflow many times; the key is never negative and always the same.
    const QString long_id = QString(40, QChar('z'));
    EXPECT_GE(text_key(long_id), 0);
    EXPECT_EQ(text_key(long_id), text_key(QString(40, QChar('z'))));
    // Bytes of the UTF-8 form, not UTF-16 units: "я" is 0xD1 0x8F.
    EXPECT_EQ(text_key(QStringLiteral("я")), (7 * 31 + 0xD1) * 31 + 0x8F);
}

TEST(HomePeople, ExactlyOneSourceIsUsed) {
    store::Chat group = direct(30, 0, "Группа");
    group.is_group = true;
    group.peer.reset();
    store::Chat saved = direct(31, 1, "Избранное");
    saved.is_saved = true;
    const std::vector<store::Chat> chats = {direct(10, 100, "Лев", true), group, saved};
    const std::vector<store::Chat> archived = {direct(11, 101, "Вера")};

    people::Friendship friendship;
    friendship.friends = {someone("a-100", "Лев", "lev"), someone("a-999", "Незнакомец", "stranger")};
    const std::optional<std::vector<store::Friend>> friends =
        std::vector{listed(101, "Вера", "a-101"), listed(100, "Лев", "a-100")};

    // The friends record, matched to the store's list by account id; the unmatched one keeps the hash.
    auto first = people_of(friendship, friends, chats, archived);
    EXPECT_TRUE(first.known);
    ASSERT_EQ(first.people.size(), 2u);
    EXPECT_EQ(first.people[0].user_id, 100);
    EXPECT_EQ(first.people[0].key, 100);
    ASSERT_TRUE(first.people[0].chat);
    EXPECT_EQ(first.people[0].chat->id, 10);
    EXPECT_EQ(first.people[1].user_id, std::nullopt);
    EXPECT_FALSE(first.people[1].chat);
    EXPECT_EQ(first.people[1].key, text_key("a-999"));
    EXPECT_EQ(first.people[1].account_id, "a-999");

    // Before the store's list loads, nobody of the record has a user id or a chat.
    auto unloaded = people_of(friendship, std::nullopt, chats, archived);
    EXPECT_EQ(unloaded.people[0].user_id, std::nullopt);
    EXPECT_FALSE(unloaded.people[0].chat);

    // The store's list, in its order, with the archived chat found too.
    auto second = people_of(std::nullopt, friends, chats, archived);
    EXPECT_TRUE(second.known);
    EXPECT_EQ(names(second.people), (std::vector<QString>{"Вера", "Лев"}));
    ASSERT_TRUE(second.people[0].chat);
    EXPECT_EQ(second.people[0].chat->id, 11);
    EXPECT_EQ(second.people[0].account_id, "a-101");

    // The direct chats alone: no group, no saved messages, the archive after the list.
    auto third = people_of(std::nullopt, std::nullopt, chats, archived);
    EXPECT_FALSE(third.known);
    EXPECT_EQ(names(third.people), (std::vector<QString>{"Лев", "Вера"}));
    EXPECT_EQ(third.people[1].key, 101);
    EXPECT_FALSE(third.people[1].account_id);
}

TEST(HomePeople, OnlineFirstInListOrderAndTheSummary) {
    std::vector<store::Chat> chats;
    for (const auto &[name, on] : std::vector<std::pair<QString, bool>>{
             {"A", false}, {"B", true}, {"C", false}, {"D", true}, {"E", false}})
        chats.push_back(direct(std::int64_t(chats.size()) + 1, std::int64_t(chats.size()) + 11, name, on));
    const std::vector<store::Chat> no_chats;
    const std::optional<people::Friendship> none;
    const std::optional<std::vector<store::Friend>> no_list;
    PageInput in;
    in.friendship = &none;
    in.friends = &no_list;
    in.chats = &chats;
    in.archived = &no_chats;
    const auto shown = [&](const std::vector<PersonRef> &refs) {
        std::vector<Person> out;
        for (const auto &ref : refs)
            out.push_back(person_of(ref, none, no_list));
        return names(out);
    };
    Page page = plan_page(in);
    EXPECT_EQ(shown(page.friends), (std::vector<QString>{"B", "D", "A", "C", "E"}));
    EXPECT_EQ(shown(page.online), (std::vector<QString>{"B", "D"}));
    EXPECT_EQ(page.summary, "В сети: 2 из 5");
    for (auto &chat : chats)
        chat.peer_online = false;
    page = plan_page(in);
    EXPECT_EQ(shown(page.friends), (std::vector<QString>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(page.summary, "Сейчас никого нет в сети");
}

TEST(HomePeople, SubtitlesAndMenuFlags) {
    const auto now = text::LocalTime::of(1'800'000'000);
    struct Case {
        const char *what;
        Person person;
        QString subtitle;
        MenuFlags with_people;
        MenuFlags without_people;
    };
    Person online_chat;
    online_chat.name = "Лев";
    online_chat.user_id = 1;
    online_chat.chat = direct(1, 1, "Лев", true);
    Person recent = online_chat;
    recent.chat->peer_online = false;
    Person seen = recent;
    seen.chat->peer_seen_at = 1'800'000'000 - 7200;
    Person record_only;
    record_only.name = "Вера";
    record_only.account_id = "a-1";
    record_only.username = "vera";
    Person same_name = record_only;
    same_name.name = "@vera";
    Person no_username = record_only;
    no_username.username.reset();
    Person from_chat;
    from_chat.name = "Олег";
    from_chat.user_id = 5;

    const std::vector<Case> cases = {
        {"online chat", online_chat, "в сети", {true, false}, {true, false}},
        {"chat without a last-seen time", recent, "был(а) недавно", {true, false}, {true, false}},
        {"chat with a last-seen time",
         seen,
         QString::fromStdString(text::last_seen(1'800'000'000 - 7200, now)),
         {true, false},
         {true, false}},
        {"record only", record_only, "@vera", {false, true}, {false, false}},
        {"name is the user name", same_name, "", {false, true}, {false, false}},
        {"no user name", no_username, "", {false, true}, {false, false}},
        {"user id only", from_chat, "", {true, false}, {true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(subtitle(c.person, now), c.subtitle);
        EXPECT_EQ(menu_flags(c.person, true), c.with_people);
        EXPECT_EQ(menu_flags(c.person, false), c.without_people);
    }
}

TEST(HomePage, BlocksFollowTheSources) {
    const std::vector<store::Chat> no_chats;
    const std::optional<std::vector<store::Friend>> no_list;
    std::vector<stories::Author> authors(2);
    authors[0].name = "Лев Орлан";
    authors[0].user_id = 4;
    authors[0].max_id = 9;
    authors[0].max_read_id = 3;
    authors[1].name = "Вера";

    PageInput in;
    const std::optional<people::Friendship> none;
    in.friendship = &none;
    in.friends = &no_list;
    in.chats = &no_chats;
    in.archived = &no_chats;
    in.authors = &authors;
    in.has_people = false;

    // Unknown friend data: the plain heading, no empty state, no requests block.
    auto page = plan_page(in);
    EXPECT_EQ(page.summary, "Сейчас никого нет в сети");
    EXPECT_EQ(page.friends_heading, "Друзья");
    EXPECT_FALSE(page.empty_state);
    EXPECT_FALSE(page.requests);
    EXPECT_FALSE(page.add_friend);
    ASSERT_EQ(page.stories.size(), 2u);
    EXPECT_TRUE(page.stories[0].unseen);
    EXPECT_EQ(page.stories[0].caption, "Лев");
    EXPECT_EQ(page.stories[0].label, "Истории: Лев Орлан, есть новые");
    EXPECT_FALSE(page.stories[1].unseen) << "both ids 0";
    EXPECT_EQ(page.stories[1].label, "Истории: Вера");

    // A loaded record without friends: the empty state, its text by whether there is a people entity.
    const std::optional<people::Friendship> empty = people::Friendship{};
    in.friendship = &empty;
    page = plan_page(in);
    EXPECT_TRUE(page.empty_state);
    EXPECT_TRUE(page.requests);
    EXPECT_TRUE(page.incoming.empty());
    EXPECT_TRUE(page.outgoing.empty());
    EXPECT_EQ(page.empty_text, "Друзей пока нет.");
    in.has_people = true;
    page = plan_page(in);
    EXPECT_EQ(page.empty_text, "Добавьте друга по имени или коду.");
    EXPECT_TRUE(page.add_friend);

    people::Friendship some;
    some.friends = {someone("1", "Лев"), someone("2", "Вера")};
    some.outgoing = {someone("3", "@tim", "tim")};
    const std::optional<people::Friendship> with = some;
    in.friendship = &with;
    page = plan_page(in);
    EXPECT_EQ(page.friends_heading, "Друзья · 2");
    EXPECT_FALSE(page.empty_state);
    EXPECT_EQ(page.friends.size(), 2u);
    EXPECT_TRUE(page.incoming.empty());
    ASSERT_EQ(page.outgoing.size(), 1u);
    EXPECT_FALSE(page.outgoing[0].incoming);

    // A server's ten thousand requests: the first of them listed, all of them counted.
    for (int i = 0; i < 10'000; ++i)
        some.incoming.push_back(someone(QString::number(1000 + i), "Заявка"));
    const std::optional<people::Friendship> many = some;
    in.friendship = &many;
    page = plan_page(in);
    EXPECT_EQ(page.incoming.size(), kRequestRows);
    EXPECT_EQ(page.incoming_count, 10'000u);
    in.friendship = &with;

    // The open failure is all there is.
    in.failure = QStringLiteral("Файл повреждён");
    page = plan_page(in);
    EXPECT_EQ(page.failure, "Файл повреждён");
    EXPECT_TRUE(page.friends.empty());
    EXPECT_TRUE(page.stories.empty());
    EXPECT_FALSE(page.requests);
}

// A batch's changes followed in place give the page a page planned afresh gives, and replayed on the
// rows before the batch they give the rows after it: the people online first, each part in list order.
TEST(HomePage, ABatchFollowedInPlacePlansWhatAFreshPagePlans) {
    using testing::chat_row;
    using testing::Json;
    const auto row = [](std::int64_t id, bool online = false, Json extra = Json::object()) {
        extra["peer_id"] = std::to_string(100 + id);
        extra["peer_online"] = online;
        return chat_row(id, "Чат " + std::to_string(id), 0, extra);
    };
    const auto reset = [](Json rows) { return Json::array({Json{{"reset", std::move(rows)}}}); };
    const Json group = {{"kind", "group"}};
    const auto insert = [](std::size_t at, Json r) { return Json{{"insert", {{"index", at}, {"row", r}}}}; };
    const auto update = [](std::size_t at, Json r) { return Json{{"update", {{"index", at}, {"row", r}}}}; };
    const auto remove = [](std::size_t at) { return Json{{"remove", {{"index", at}}}}; };
    Json many = Json::array();
    for (std::size_t i = 0; i < 40; ++i)
        many.push_back(
            insert(3 * i, row(std::int64_t(500 + i), i % 4 == 0, i % 5 == 0 ? group : Json::object())));
    struct Case {
        const char *what;
        Json chats, archived;
    };
    const Case cases[] = {
        {"a person inserted online, one removed offline", Json::array({insert(1, row(20, true)), remove(4)}),
         Json::array()},
        {"a chat moved to the top", Json::array({remove(3), insert(0, row(4, true))}), Json::array()},
        {"a person comes online in place", Json::array({update(2, row(3, true))}), Json::array()},
        {"a person goes offline in place", Json::array({update(5, row(6))}), Json::array()},
        {"an archived person comes online in place", Json::array(), Json::array({update(0, row(7, true))})},
        {"a person goes offline, a group is no longer one",
         Json::array({update(0, row(1)), update(4, row(5))}), Json::array()},
        {"a long run among the rows", many, Json::array()},
        {"the archive's people follow it", Json::array({remove(0)}),
         Json::array({insert(0, row(30, true)), remove(2), update(1, row(7, true))})},
    };
    for (const auto &c : cases) {
        store::Lists lists;
        lists.apply({{"conversations", reset(Json::array({row(1, true), row(2), row(3), row(4),
                                                          row(5, false, group), row(6, true)}))},
                     {"archived", reset(Json::array({row(7), row(8, true)}))}});
        const std::optional<people::Friendship> friendship;
        const std::optional<std::vector<store::Friend>> friends;
        PageInput in;
        in.friendship = &friendship;
        in.friends = &friends;
        in.chats = &lists.chats;
        in.archived = &lists.archived;
        Page followed = plan_page(in);
        const auto keys = [](const std::vector<PersonRef> &refs) {
            std::vector<std::int64_t> out;
            for (const auto &r : refs)
                out.push_back(r.key);
            return out;
        };
        std::vector<std::int64_t> all = keys(followed.friends), online = keys(followed.online);
        lists.apply({{"conversations", c.chats}, {"archived", c.archived}});
        const auto changes = follow(followed, in, {&lists.chats_changed, &lists.chats_brought},
                                    {&lists.archived_changed, &lists.archived_brought});
        ASSERT_TRUE(changes) << c.what;
        const Page fresh = plan_page(in);
        EXPECT_EQ(followed.friends, fresh.friends) << c.what;
        EXPECT_EQ(followed.online, fresh.online) << c.what;
        EXPECT_EQ(followed.summary, fresh.summary) << c.what;
        EXPECT_EQ(followed.friends_heading, fresh.friends_heading) << c.what;
        // Each change's rows hint at their places at that step, as the page's rows are then.
        const auto replay = [&](std::vector<std::int64_t> &rows, const std::vector<PeopleSplice> &list) {
            for (const PeopleSplice &s : list) {
                ASSERT_LE(s.end, rows.size()) << c.what;
                rows.erase(rows.begin() + std::ptrdiff_t(s.start), rows.begin() + std::ptrdiff_t(s.end));
                for (std::size_t k = 0; k < s.items.size(); ++k) {
                    EXPECT_EQ(s.items[k].hint, s.start + k) << c.what;
                    rows.insert(rows.begin() + std::ptrdiff_t(s.start + k), s.items[k].key);
                }
            }
        };
        replay(all, changes->friends);
        replay(online, changes->online);
        EXPECT_EQ(all, keys(fresh.friends)) << c.what;
        EXPECT_EQ(online, keys(fresh.online)) << c.what;
    }
}

// The store's changes while another place shows do not make the home page again: it is made when it
// shows, so that a hundred thousand chats cost a hidden page nothing, and then it lists what a page made
// afresh lists.
TEST(HomePage, IsMadeWhenItShowsNotWhileHidden) {
    using testing::chat_row;
    testing::OfflineWindow w;
    w.show();
    testing::Json batch = testing::connected(kMe, testing::Json::array());
    batch["conversations"] = testing::Json::array({{{"reset", testing::Json::array({
                                                                  chat_row(1, "Лев", 0, {{"peer_id", "11"}}),
                                                                  chat_row(3, "Олег", 0, {{"peer_id", "13"}}),
                                                              })}}});
    w.feed(batch);
    Home &home = Home::of(w.shell);
    ASSERT_EQ(home.page().friends.size(), 2u);
    ASSERT_EQ(home.friend_rows().row(1).person.name, "Олег");
    w.shell.open_chat(1);
    w.feed(
        {{"conversations",
          testing::Json::array({
              {{"insert",
                {{"index", 1}, {"row", chat_row(2, "Вера", 0, {{"peer_id", "12"}, {"peer_online", true}})}}}},
              {{"update",
                {{"index", 2}, {"row", chat_row(3, "Олег", 0, {{"peer_id", "13"}, {"peer_online", true}})}}}},
          })}});
    EXPECT_EQ(home.page().friends.size(), 2u) << "hidden, it is not made";
    w.shell.go_home();
    EXPECT_EQ(home.page().friends.size(), 3u);
    EXPECT_EQ(home.page().online.size(), 2u);
    EXPECT_EQ(home.friend_rows().row(0).person.name, "Вера");
    EXPECT_EQ(home.friend_rows().row(1).subtitle, "в сети") << "Олег came online while hidden";
    const Home fresh(w.shell);
    EXPECT_EQ(home.page().friends, fresh.page().friends);
    EXPECT_EQ(home.page().online, fresh.page().online);
    EXPECT_EQ(home.friend_rows().rows(), fresh.friend_rows().rows());
}

} // namespace
} // namespace wemb::shell::home
