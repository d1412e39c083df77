// The chat list, people search, new dialogs, search in all chats, catch-up and contacts, on a
// world handed to the dispatcher directly, and the family's pushes over the in-memory link.
#include "demo/operations/families.hpp"
#include "demo/tests/util.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace wemb_demo::testing::ops_chats {
namespace {

using operations::Outcome;

// Hands out a reference into the outcome, so the outcome has to outlive it: tests keep it in a
// named local, or use the answer within the same expression. A missing response is recorded as a
// failure but does not stop the test. The static empty response stands in for it, so later
// has_...() checks fail instead of dereferencing an empty optional.
const v1::Response &result(const Outcome &outcome) {
    EXPECT_TRUE(outcome.response.has_value());
    static const v1::Response none;
    return outcome.response ? *outcome.response : none;
}

// An ASSERT in a helper returns from the helper alone, so after a failed has_error() check the
// calling test still runs on. Besides the code and the text, a refusal must leave no change and no
// typing notice to push.
void expect_error(const Outcome &outcome, std::int32_t code, std::string_view text) {
    const auto &r = result(outcome);
    ASSERT_TRUE(r.has_error()) << wemb_proto::debug_text(r);
    EXPECT_EQ(r.error().code(), code);
    EXPECT_EQ(r.error().message(), text);
    EXPECT_TRUE(outcome.changes.empty() && outcome.typing.empty());
}

v1::ClientFrame list_frame() {
    // Touching mutable_list() is what selects the operation. The request carries no fields, and
    // without this call the frame would ask for nothing.
    v1::ClientFrame f;
    f.mutable_list();
    return f;
}
v1::ClientFrame search_frame(std::string query) {
    v1::ClientFrame f;
    f.mutable_search()->set_query(std::move(query));
    return f;
}
v1::ClientFrame create_frame(state::Id user) {
    v1::ClientFrame f;
    f.mutable_create()->set_user_id(user);
    return f;
}
v1::ClientFrame search_all_frame(std::string query, std::optional<std::string> cursor = std::nullopt) {
    // A cursor given as "" is still set on the frame, while nullopt leaves the field out. The
    // cursor test relies on telling these two apart.
    v1::ClientFrame f;
    f.mutable_search_all()->set_query(std::move(query));
    if (cursor)
        f.mutable_search_all()->set_cursor(*cursor);
    return f;
}
v1::ClientFrame difference_frame(state::Id chat, state::Id pts) {
    // pts is the position the client has already reached, so the events expected back start at pts
    // + 1.
    v1::ClientFrame f;
    f.mutable_difference()->set_conversation_id(chat);
    f.mutable_difference()->set_pts(pts);
    return f;
}

// The pointer leads into the list and is valid as long as the outcome that holds it. A community
// that is not listed gives nullptr, so callers assert on it before reading.
const v1::SpaceSummary *space_row(const v1::ListResult &list, state::Id id) {
    for (const auto &s : list.spaces())
        if (s.id() == id)
            return &s;
    return nullptr;
}

// What the chat operations may touch, in one comparable text.

TEST(DemoChatList, ChatsInStoredOrderAndOneRowPerJoinedCommunity) {
    auto world = make_world(quiet_options());
    world.conversations[0].set_unread(77); // stale: the list rebuilds every entry first
    auto outcome = operations::handle(world, list_frame());
    const auto &r = result(outcome);
    ASSERT_TRUE(r.has_list());
    EXPECT_TRUE(outcome.changes.empty());
    const auto &list = r.list();

    std::vector<state::Id> ids;
    for (const auto &c : list.conversations())
        ids.push_back(c.id());
    EXPECT_EQ(ids, (std::vector<state::Id>{201, 202, 203, 204, 205, 206}));
    EXPECT_EQ(list.conversations(0).unread(), 4);
    // The rebuilt count is also written back to the world: both the answer and the stored entry go
    // from 77 to 4.
    EXPECT_EQ(world.conversations[0].unread(), 4);
    EXPECT_TRUE(list.conversations(3).is_archived()); // archived rows are listed too

    ASSERT_EQ(list.spaces_size(), 2); // the public community is not joined
    const auto &club = list.spaces(0);
    EXPECT_EQ(club.id(), 401);
    EXPECT_EQ(club.title(), "Киберклуб");
    EXPECT_EQ(club.photo(), "demo-club");
    EXPECT_EQ(club.member_count(), 1240);
    EXPECT_TRUE(club.unread());
    EXPECT_EQ(club.unread_mentions(), 1);
    // Thread replies (955, 956) do not count as the community's latest message.
    EXPECT_EQ(club.last_text(), "Демьян, нужен пятый в команду на субботу — пойдёшь?");
    EXPECT_EQ(club.last_section(), "общий");
    EXPECT_EQ(club.last_sender_id(), 105);
    EXPECT_EQ(club.last_sender_name(), "Mx. Static");
    // The time is taken from message 954 itself, which ties the row to that message and not merely
    // to an equal text.
    EXPECT_EQ(club.last_at(), world.find_message(954)->created_at());
    EXPECT_FALSE(club.is_muted() || club.is_pinned() || club.is_archived());
    EXPECT_EQ(club.voice_people(), 0u);

    const auto &circle = list.spaces(1);
    EXPECT_EQ(circle.id(), 402);
    EXPECT_FALSE(circle.unread()); // 421 is read to its end, 422 never had a message
    EXPECT_EQ(circle.last_sender_name(), "Демьян");
    EXPECT_EQ(circle.last_section(), "общий");
}

TEST(DemoChatList, CommunityRowUnreadFlag) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one edits the world before the list is requested.
        void (*change)(state::State &);
        bool unread;
        bool muted;
    };
    const std::vector<Case> cases = {
        {"as built", [](state::State &) {}, true, false},
        {"community muted", [](state::State &s) { s.spaces.at(401).muted = true; }, false, true},
        {"the only unread section muted",
         [](state::State &s) {
             // Sections are looked up by id and not by index, so the case does not depend on their
             // order in the community.
             for (auto &sec : *s.spaces.at(401).space.mutable_sections())
                 if (sec.id() == 413)
                     sec.set_is_muted(true);
         },
         false, false},
        {"a never read section with a message",
         [](state::State &s) {
             // Section 413 is first marked as read up to 954, otherwise it would raise the flag by
             // itself. Then 414 loses its read position, so the unread flag can come from 414
             // alone: a missing read id counts as nothing read.
             for (auto &sec : *s.spaces.at(401).space.mutable_sections())
                 if (sec.id() == 413)
                     sec.set_read_id(954);
             for (auto &sec : *s.spaces.at(401).space.mutable_sections())
                 if (sec.id() == 414)
                     sec.clear_read_id();
         },
         true, false},
        {"read to the end",
         [](state::State &s) {
             // 954 is the message the row shows as the latest in the test above, so a read
             // position equal to it leaves nothing unread. The comparison is strict.
             for (auto &sec : *s.spaces.at(401).space.mutable_sections())
                 if (sec.id() == 413)
                     sec.set_read_id(954);
         },
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from its own world, since the edits would otherwise pile up: a
        // community muted in the second case would stay muted in the later ones.
        auto world = make_world(quiet_options());
        c.change(world);
        auto outcome = operations::handle(world, list_frame());
        const auto *club = space_row(result(outcome).list(), 401);
        ASSERT_NE(club, nullptr);
        EXPECT_EQ(club->unread(), c.unread);
        EXPECT_EQ(club->is_muted(), c.muted);
    }
}

TEST(DemoChatList, CommunityWithOnlyCategoriesAndVoiceRoomsHasNoLatestMessage) {
    auto world = make_world(quiet_options());
    auto *sections = world.spaces.at(402).space.mutable_sections();
    // Goes from the end because DeleteSubrange moves the later sections down by one. Going
    // forward, removing index 1 would put the old index 2 in its place and the loop would step
    // over it.
    for (int i = sections->size() - 1; i >= 0; --i)
        if (sections->Get(i).kind() == "text")
            sections->DeleteSubrange(i, 1);
    // A message in a voice room is not heard either.
    v1::Message voice;
    // Someone other than the account wrote this message, at kClock. If voice rooms were heard, it
    // would fill the last_ fields with its text and could mark the row as unread.
    voice.set_id(990);
    voice.set_conversation_id(424);
    voice.set_sender_id(102);
    voice.set_text("голос");
    voice.set_created_at(kClock);
    world.messages.push_back(voice);

    auto outcome = operations::handle(world, list_frame());
    const auto *circle = space_row(result(outcome).list(), 402);
    ASSERT_NE(circle, nullptr);
    // The fields have to be absent, not merely empty or zero, so that a client can tell a
    // community without messages from one whose latest text is blank.
    EXPECT_FALSE(circle->has_last_at() || circle->has_last_text() || circle->has_last_section() ||
                 circle->has_last_sender_id() || circle->has_last_sender_name());
    EXPECT_FALSE(circle->unread());
    EXPECT_EQ(circle->unread_mentions(), 0);
}

TEST(DemoPeopleSearch, KnownPeopleByNameOrUsernameStrangersByUsernamePrefix) {
    struct Case {
        std::string query;
        std::vector<std::pair<state::Id, bool>> found; // id, marked global
    };
    // The query is trimmed, stripped of leading at signs and lowered before comparing, and the
    // byte limit for strangers applies to what is left. So "@ing" counts as 3 and finds nobody,
    // "@ingr" counts as 4 and finds 107, and "  @@@mari " becomes "mari", also 4, and finds 108.
    // The empty query lists the known people 102 to 106 but neither stranger.
    const std::vector<Case> cases = {
        {"@ro", {{102, false}}},       // two bytes after the at sign: known people only
        {"@ing", {}},                  // three bytes: still no stranger
        {"@ingr", {{107, true}}},      // four bytes of a stranger's username
        {"  @@@mari ", {{108, true}}}, // trimmed, any number of at signs
        {"BASIL", {{104, false}}},     // names are lower-cased, the query too
        {"vasko", {}},                 // a stranger's name is never searched
        {"mx. st", {{105, false}}},    // name fragment with a space inside
        {"", {{102, false}, {103, false}, {104, false}, {105, false}, {106, false}}},
        {"@", {}}, // nothing is left to compare usernames with, and no name holds an at sign
    };
    auto world = make_world(quiet_options());
    world.people.at(102).set_global(true); // a known person's copy never carries it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        auto outcome = operations::handle(world, search_frame(c.query));
        const auto &r = result(outcome);
        ASSERT_TRUE(r.has_search());
        std::vector<std::pair<state::Id, bool>> found;
        for (const auto &p : r.search().users()) {
            // The two are equal only if the flag is either absent or true. A stored false sent
            // along for a known person would fail here.
            EXPECT_EQ(p.has_global(), p.global()) << p.id();
            found.emplace_back(p.id(), p.global());
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST(DemoPeopleSearch, UsernamesAreComparedAsStored) {
    auto world = make_world(quiet_options());
    // Only the query is lowered, so a stored capital letter cannot match. Both queries have at
    // least four bytes, which rules out the length limit for strangers as the reason for the empty
    // answers.
    world.people.at(103).set_username("GrimBot");
    world.people.at(107).set_username("IngridV");
    auto known = operations::handle(world, search_frame("@grimb"));
    EXPECT_EQ(result(known).search().users_size(), 0);
    auto stranger = operations::handle(world, search_frame("@ingridv"));
    EXPECT_EQ(result(stranger).search().users_size(), 0);
    // The same person becomes findable once the stored name is in lower case, although the query
    // is now in capitals.
    world.people.at(103).set_username("grimbot");
    auto again = operations::handle(world, search_frame("@GRIMB"));
    ASSERT_EQ(result(again).search().users_size(), 1); // the query is lowered
    EXPECT_EQ(result(again).search().users(0).id(), 103);
}

TEST(DemoCreateDialog, ExistingNewAndUnknownPeople) {
    auto world = make_world(quiet_options());

    auto existing = operations::handle(world, create_frame(102));
    ASSERT_TRUE(result(existing).has_create());
    EXPECT_EQ(result(existing).create().conversation().id(), 201);
    // The counter staying at 1000 shows that returning the existing dialog takes no new id.
    EXPECT_EQ(world.last_message_id, 1000);
    EXPECT_EQ(world.conversations.size(), 6u);

    // The fingerprint is taken after the first request and compared after the refused one, so an
    // unknown person must leave no half-made dialog behind.
    const auto before = fingerprint(world);
    expect_error(operations::handle(world, create_frame(999)), 404, "Диалог недоступен.");
    EXPECT_EQ(fingerprint(world), before);

    auto stranger = operations::handle(world, create_frame(107));
    const auto &c = result(stranger).create().conversation();
    // New chats draw their ids from last_message_id, the counter messages use too: 1000 + 1. Had
    // the refused request above taken an id, this would be 1002.
    EXPECT_EQ(c.id(), 1001);
    EXPECT_EQ(c.peer_id(), "107");
    EXPECT_FALSE(c.has_kind());
    EXPECT_EQ(c.name(), "Ingrid Vasko");
    EXPECT_FALSE(c.is_saved());
    EXPECT_EQ(c.username(), "ingrid_vasko");
    EXPECT_EQ(c.mobile_account_id(), world.people.at(107).mobile_account_id());
    // The peer's read position is present and zero, which differs from absent: the dialog exists
    // and the peer has read nothing in it yet. The fields in the next check stay unset.
    ASSERT_TRUE(c.has_peer_read_id());
    EXPECT_EQ(c.peer_read_id(), 0);
    EXPECT_FALSE(c.has_peer_online() || c.has_restricted() || c.has_last_at() || c.has_read_id() ||
                 c.has_pts());
    EXPECT_TRUE(stranger.changes.empty());
    // A new dialog goes to the front of the stored order, and the chat list returns that order as
    // it is.
    EXPECT_EQ(world.conversations.front().id(), 1001);
}

TEST(DemoCreateDialog, SavedChatIsMadeOnceAndListedFirst) {
    auto world = make_world(quiet_options());
    // 101 is the account itself, so asking for a dialog with oneself opens the saved chat.
    auto made = operations::handle(world, create_frame(101));
    const auto &saved = result(made).create().conversation();
    EXPECT_EQ(saved.id(), 1001);
    EXPECT_EQ(saved.name(), "Избранное");
    EXPECT_TRUE(saved.is_saved());
    EXPECT_EQ(saved.peer_id(), "101");
    EXPECT_FALSE(saved.has_username() || saved.has_mobile_account_id()); // the account is no person here

    auto again = operations::handle(world, create_frame(101));
    EXPECT_EQ(result(again).create().conversation().id(), 1001);
    // The second request found the chat made by the first: the counter still stands at 1001.
    EXPECT_EQ(world.last_message_id, 1001);

    auto listed = operations::handle(world, list_frame());
    // Six built-in chats and the saved one. Its first place comes from being inserted at the
    // front, and rebuilding the list keeps it there.
    ASSERT_EQ(result(listed).list().conversations_size(), 7);
    EXPECT_EQ(result(listed).list().conversations(0).id(), 1001);
}

// A world whose only matches for "заметка" are 31 messages of chat 201 (pairs share a time) and one
// of a community section.
state::State notes_world() {
    auto world = make_world(quiet_options());
    // Ids run from 2000 to 2030. Integer division by two gives neighbours the same time: 2000 and
    // 2001 share kClock - 100, 2028 and 2029 share kClock - 86, and 2030 is alone at kClock - 85.
    for (int i = 0; i < 31; ++i) {
        v1::Message m;
        m.set_id(2000 + i);
        m.set_conversation_id(201);
        m.set_sender_id(i % 2 == 0 ? 102 : 101);
        m.set_text("Заметка " + std::to_string(i));
        m.set_created_at(kClock - 100 + static_cast<std::uint32_t>(i / 2));
        world.messages.push_back(m);
    }
    v1::Message section;
    // This match is newer than the 31 others, so if sections were searched it would stand first on
    // the first page and be noticed at once.
    section.set_id(2100);
    section.set_conversation_id(413);
    section.set_sender_id(102);
    section.set_text("заметка в сообществе");
    section.set_created_at(kClock);
    world.messages.push_back(section);
    return world;
}

// Reduces an answer to its ids in the order given, so that page contents and sorting are compared
// in one step.
std::vector<state::Id> found_ids(const Outcome &outcome) {
    std::vector<state::Id> ids;
    for (const auto &m : result(outcome).search_all().messages())
        ids.push_back(m.id());
    return ids;
}

TEST(DemoSearchAll, NewestFirstPagesOfThirtyAndNoCommunitySections) {
    auto world = notes_world();
    // Newest first; of equal times the stored order stays.
    std::vector<state::Id> expected;
    for (int t = 15; t >= 0; --t)
        for (int i = 2 * t; i <= std::min(2 * t + 1, 30); ++i)
            expected.push_back(2000 + i);
    // The order built above is 2030, then 2028, 2029, 2026, 2027 and so on down to 2000, 2001. The
    // min() keeps the newest, unpaired time from adding 2031, which does not exist.
    ASSERT_EQ(expected.size(), 31u);

    // The spaces are trimmed and the Cyrillic capitals folded, so this finds the same messages as
    // the plain query used for the second page.
    auto first = operations::handle(world, search_all_frame("  ЗАМЕТКА "));
    ASSERT_TRUE(result(first).has_search_all());
    const auto &page = result(first).search_all();
    EXPECT_EQ(found_ids(first), std::vector<state::Id>(expected.begin(), expected.begin() + 30));
    ASSERT_TRUE(page.has_next_cursor());
    // The cursor is the id of the last message on the page, here 2000.
    EXPECT_EQ(page.next_cursor(), std::to_string(expected[29]));
    EXPECT_EQ(page.messages(0).conversation_id(), 201);
    EXPECT_EQ(page.messages(0).text(), "Заметка 30");
    EXPECT_EQ(page.messages(0).sender_id(), 102);
    EXPECT_EQ(page.messages(0).created_at(), kClock - 85);

    auto second = operations::handle(world, search_all_frame("заметка", page.next_cursor()));
    // What is left is 2001, whose id is greater than the cursor 2000. The next page therefore
    // continues after the cursor's position in the sorted matches; comparing ids would lose this
    // message.
    EXPECT_EQ(found_ids(second), std::vector<state::Id>{expected[30]});
    EXPECT_FALSE(result(second).search_all().has_next_cursor());
}

TEST(DemoSearchAll, CursorsThatDoNotReadStartAtTheFirstMatch) {
    auto world = notes_world();
    const auto all = found_ids(operations::handle(world, search_all_frame("заметка")));
    ASSERT_EQ(all.size(), 30u);
    // With the order above this is 2020, so a cursor that reads skips ten matches and the page
    // starts at 2021.
    const std::string tenth = std::to_string(all[9]);
    // A leading plus or zero still reads as the same number. Trailing letters, an empty string, a
    // lone minus and a number too large for 64 bits do not read. "5" does read but is no match's
    // id. In these cases the search starts over instead of failing.
    const std::vector<std::pair<std::optional<std::string>, std::size_t>> cases = {
        {tenth, 10},      {"+" + tenth, 10}, {"0" + tenth, 10},
        {tenth + "a", 0}, {"", 0},           {std::nullopt, 0},
        {"-", 0},         {"5", 0},          {"99999999999999999999", 0},
    };
    for (const auto &[cursor, skipped] : cases) {
        // The label keeps an absent cursor apart from an empty one in the failure output.
        SCOPED_TRACE(cursor.value_or("(absent)"));
        const auto ids = found_ids(operations::handle(world, search_all_frame("заметка", cursor)));
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), all[skipped]);
    }
}

TEST(DemoSearchAll, QueryLength) {
    auto world = make_world(quiet_options());
    const std::string text = "Запрос должен содержать от 1 до 128 символов.";
    // 128 letters of two bytes each make 256 bytes, so the limit must be counted in characters.
    std::string longest;
    for (int i = 0; i < 128; ++i)
        longest += "я";
    expect_error(operations::handle(world, search_all_frame("")), 400, text);
    // U+3000 is the wide ideographic space. Trimming covers Unicode spaces too, so this query is
    // left empty and refused like "".
    expect_error(operations::handle(world, search_all_frame(" \t\u3000 ")), 400, text);
    expect_error(operations::handle(world, search_all_frame(longest + "я")), 400, text);
    // With the spaces the query has 132 characters and is still accepted, so the length is
    // measured after trimming.
    EXPECT_TRUE(result(operations::handle(world, search_all_frame("  " + longest + "  "))).has_search_all());
}

TEST(DemoSearchAll, FindsForwardedTextAndFileNamesWithTheirPreview) {
    auto world = make_world(quiet_options());
    // 836 is a video named encore.mp4 with a caption.
    auto outcome = operations::handle(world, search_all_frame("ENCORE"));
    ASSERT_EQ(found_ids(outcome), std::vector<state::Id>{836});
    // The file name is what matched, but the text returned is the caption, as a preview of the
    // message would show it.
    EXPECT_EQ(result(outcome).search_all().messages(0).text(), "С концерта вчера 🔥");
}

TEST(DemoDifference, PagesOfAHundredEventsWithEnrichedMessages) {
    auto world = make_world(quiet_options());
    const auto *answer = world.find_message(861); // in the group, by Rowan
    ASSERT_NE(answer, nullptr);
    // The first logged event gets pts 1 and the 149 reads after it get 2 to 150, provided the
    // group had no log before. The assertion on the last pts would reveal one.
    world.log(206, "edit", answer);
    for (int i = 1; i < 150; ++i)
        world.log(206, "read");
    ASSERT_EQ(world.events.at(206).back().pts(), 150);
    // The log keeps the message without the sender's name. The name seen in the answer below is
    // added when the log is read.
    EXPECT_FALSE(world.events.at(206).front().message().has_sender_name()); // stored bare

    auto first = operations::handle(world, difference_frame(206, 0));
    ASSERT_TRUE(result(first).has_difference());
    const auto &d = result(first).difference();
    ASSERT_EQ(d.events_size(), 100);
    EXPECT_EQ(d.events(0).pts(), 1);
    EXPECT_EQ(d.events(0).kind(), "edit");
    EXPECT_EQ(d.events(0).message().sender_name(), "Rowan Tilbury");
    // pts is that of the last event sent, not the newest one in the log, which is 150. The client
    // passes it back to get the next page; answering 150 here would make it skip 50 events.
    EXPECT_EQ(d.pts(), 100);
    EXPECT_TRUE(d.more());
    EXPECT_FALSE(d.too_long());

    auto rest = operations::handle(world, difference_frame(206, d.pts()));
    const auto &r = result(rest).difference();
    ASSERT_EQ(r.events_size(), 50);
    EXPECT_EQ(r.events(0).pts(), 101);
    EXPECT_EQ(r.pts(), 150);
    EXPECT_FALSE(r.more());

    auto after = operations::handle(world, difference_frame(206, 150));
    // A client that is up to date gets an empty page and its own position back.
    EXPECT_EQ(result(after).difference().events_size(), 0);
    EXPECT_EQ(result(after).difference().pts(), 150);
}

TEST(DemoDifference, ChatWithoutLogGivesTheRequestsPts) {
    auto world = make_world(quiet_options());
    // Chat 999 does not exist, yet the request is answered without an error. Returning the 7
    // leaves the client's position untouched.
    auto outcome = operations::handle(world, difference_frame(999, 7));
    const auto &d = result(outcome).difference();
    EXPECT_EQ(d.events_size(), 0);
    EXPECT_EQ(d.pts(), 7);
    EXPECT_FALSE(d.more());
    EXPECT_FALSE(d.too_long());
}

TEST(DemoContacts, EveryPersonAsStored) {
    auto world = make_world(quiet_options());
    world.people.at(107).set_global(true);
    v1::ClientFrame f;
    f.mutable_contacts();
    auto outcome = operations::handle(world, f);
    const auto &users = result(outcome).contacts().users();
    // People 102 to 108 in ascending id, both strangers included. The account, 101, is not among
    // them.
    ASSERT_EQ(users.size(), 7);
    for (int i = 0; i < users.size(); ++i)
        EXPECT_EQ(users[i].id(), 102 + i);
    // Index 5 is person 107. Contacts pass the stored flag on as it is, unlike the search, which
    // drops it for known people.
    EXPECT_TRUE(users[5].has_global() && users[5].global());
    EXPECT_FALSE(users[0].has_global());
}

TEST(DemoChatFamily, OperationOutsideTheFamilyIsRefused) {
    auto world = make_world(quiet_options());
    const auto before = fingerprint(world);
    v1::ClientFrame f;
    f.mutable_ping();
    // Calls the family's own handler and not the dispatcher, so that a ping really arrives at the
    // chat family and meets its refusal.
    expect_error(operations::chats::handle(world, f), 400, "В демонстрации это пока недоступно.");
    EXPECT_EQ(fingerprint(world), before);
}

// The family over a real link: answers go to the asker, the pushes they cause to every link.
TEST(DemoChatFamily, AnswersAndPushesOverTheLink) {
    wemb_runtime::Runtime rt("demo-chats-test", 2);
    DemoServer server(quiet_options());
    // Each call opens a separate link to the one server, so both links work on the same world. The
    // link is moved out because the local result ends with the call.
    auto open = [&] {
        auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
        EXPECT_TRUE(link.has_value());
        return std::move(*link);
    };
    auto asker = open();
    auto other = open();

    v1::ClientFrame create = create_frame(101);
    // The answer carries the id of its request. That is how the test, like a client, tells answers
    // from pushes arriving on the same link.
    create.set_id(5);
    asker.sender.send(frame_bytes(create));
    auto made = run(rt, next_frame(asker));
    ASSERT_TRUE(made && made->has_response());
    EXPECT_EQ(made->response().id(), 5u);
    EXPECT_EQ(made->response().create().conversation().name(), "Избранное");

    v1::ClientFrame read;
    read.set_id(6);
    read.mutable_read()->set_conversation_id(201);
    asker.sender.send(frame_bytes(read));
    // This is the asker's next frame after the create answer, so creating the chat pushed nothing.
    // The same holds for the other link, whose first frame is the read push below.
    auto answered = run(rt, next_frame(asker));
    ASSERT_TRUE(answered && answered->has_response());
    EXPECT_EQ(answered->response().id(), 6u);
    EXPECT_TRUE(answered->response().has_read());
    // The asker receives the push as well, and after its answer. Reading the push first on that
    // link would take the answer for it and fail.
    for (auto *link : {&asker, &other}) {
        auto pushed = run(rt, next_frame(*link));
        ASSERT_TRUE(pushed && pushed->has_changed());
        EXPECT_EQ(pushed->changed().event(), "read");
        // The request names no message, so 906 is the position the server settled on for marking
        // the chat as read.
        EXPECT_EQ(pushed->changed().read_id(), 906);
        EXPECT_EQ(pushed->changed().reader_id(), 101);
    }

    v1::ClientFrame typing;
    typing.set_id(7);
    typing.mutable_typing()->set_conversation_id(202);
    typing.mutable_typing()->set_typing(true);
    asker.sender.send(frame_bytes(typing));
    auto typed = run(rt, next_frame(asker));
    ASSERT_TRUE(typed && typed->has_response());
    EXPECT_TRUE(typed->response().has_typing());
    // The typing notice also returns to the link that sent it, carrying the account's own id.
    for (auto *link : {&asker, &other}) {
        auto pushed = run(rt, next_frame(*link));
        ASSERT_TRUE(pushed && pushed->has_typing());
        EXPECT_EQ(pushed->typing().conversation_id(), 202);
        EXPECT_EQ(pushed->typing().user_id(), 101);
        EXPECT_TRUE(pushed->typing().typing());
    }
}

} // namespace
} // namespace wemb_demo::testing::ops_chats
