// The demo world as the server builds it, checked against the values its users rely on.
#include "demo/assets.hpp"
#include "demo/server.hpp"
#include "demo/tests/util.hpp"

#include <map>

namespace wemb_demo::testing {
namespace {

// Community sections share the conversation_id field with chats, so they are counted here too. A
// chat without messages gets no key, so comparing whole maps also catches messages in an
// unexpected place.
std::map<state::Id, int> counts(const state::State &s) {
    std::map<state::Id, int> n;
    for (const auto &m : s.messages)
        ++n[m.conversation_id()];
    return n;
}

// find_message gives a null pointer for an unknown id.
bool has_message(const state::State &s, state::Id id) {
    return s.find_message(id) != nullptr;
}

TEST(DemoWorld, GoldenNormalWorld) {
    // The fixed clock makes the times below exact, so they can be written as distances from
    // kClock.
    const auto s = make_world(quiet_options());

    ASSERT_EQ(s.people.size(), 7u);
    EXPECT_EQ(s.people.at(102).name(), "Rowan Tilbury");
    EXPECT_EQ(s.people.at(106).has_username(), false);
    EXPECT_EQ(s.people.at(108).name(), "@marisol");
    EXPECT_EQ(s.people.at(105).mobile_account_id(), "105");

    std::vector<state::Id> chats;
    for (const auto &c : s.conversations)
        chats.push_back(c.id());
    // Comparing vectors checks the order of the list as well as its members.
    EXPECT_EQ(chats, (std::vector<state::Id>{201, 202, 203, 204, 205, 206}));
    EXPECT_EQ(counts(s), (std::map<state::Id, int>{{201, 8},
                                                   {202, 42},
                                                   {203, 5},
                                                   {204, 4},
                                                   {205, 9},
                                                   {206, 6},
                                                   {411, 3},
                                                   {413, 6},
                                                   {414, 1},
                                                   {421, 2},
                                                   {431, 1}}));
    // The counts above add up to this: 74 messages in the six chats and 13 in the sections.
    EXPECT_EQ(s.messages.size(), 87u);
    EXPECT_EQ(s.last_message_id, 1000); // every fixture id is below the counter's start

    // What a list entry must say once the world is built. These values hang on the messages, so
    // adding or removing one in a chat usually means changing its row.
    struct Row {
        state::Id chat;
        state::Id read_id, peer_read_id;
        std::int32_t unread;
        state::Id last_id;
        // Empty when the last message has no text to show. In 202 that message is a call, which
        // last_service describes instead.
        std::string last_text;
        bool last_read;
    };
    const std::vector<Row> rows = {
        {201, 902, 904, 4, 906, "🍕 Стикер", false},
        {202, 739, 735, 2, 742, "", false},
        {203, 801, 804, 2, 805, "", false},
        {204, 820, 821, 2, 823, "Расписание турнира тут: https://wemb.app/events", false},
        {205, 841, 841, 4, 845, "https://wemb.me/join/DemoInviteWembNews2026x", false},
        {206, 862, 863, 2, 865, "Rowan, у тебя была методичка?", false},
    };
    for (const auto &row : rows) {
        // Adds the chat's id to each failure message in this round of the loop.
        SCOPED_TRACE(row.chat);
        const auto &c = *s.find_conversation(row.chat);
        EXPECT_EQ(c.read_id(), row.read_id);
        EXPECT_EQ(c.peer_read_id(), row.peer_read_id);
        EXPECT_EQ(c.unread(), row.unread);
        EXPECT_EQ(c.last_id(), row.last_id);
        EXPECT_EQ(c.last_text(), row.last_text);
        EXPECT_EQ(c.last_read(), row.last_read);
        // Compared with the message itself, so the entry and the message can't drift apart.
        EXPECT_EQ(c.last_at(), s.find_message(row.last_id)->created_at());
    }
    EXPECT_TRUE(s.find_conversation(202)->last_service().type() == "call");
    EXPECT_TRUE(s.find_conversation(201)->is_pinned());
    EXPECT_TRUE(s.find_conversation(201)->peer_online());
    EXPECT_EQ(s.find_conversation(201)->peer_activity().since(), kClock - 300);
    // A dialog without a known presence leaves the field unset, which is not the same as false.
    EXPECT_FALSE(s.find_conversation(203)->has_peer_online());
    // 10800 seconds are three hours before the clock.
    EXPECT_EQ(s.find_conversation(202)->peer_seen_at(), kClock - 10800);

    const auto &group = *s.find_conversation(206);
    EXPECT_EQ(group.kind(), "group");
    EXPECT_EQ(group.role(), "admin");
    EXPECT_EQ(group.rights(), 255);
    EXPECT_EQ(group.member_count(), 5);
    EXPECT_EQ(group.pending_requests(), 2);
    EXPECT_EQ(group.unread_mentions(), 1);
    EXPECT_EQ(group.photo(), "demo-group");
    // Group entries name the last sender, while dialogs leave this field out.
    EXPECT_EQ(group.last_sender_name(), "Grimsworth");
    EXPECT_EQ(s.groups.at(206).join_requests.at(0).id(), 107);
    EXPECT_EQ(s.groups.at(206).join_requests.at(0).requested_at(), kClock - 600);

    // The door-code message: runs measured in UTF-16 units of its Cyrillic text.
    const auto &door = *s.find_message(822);
    // Stops the test on a wrong count, as the loop below reads entities 0 to 3.
    ASSERT_EQ(door.entities_size(), 4);
    // Each row is type, offset and length. Bold covers units 32 to 36 and italic starts at 38, one
    // unit after the gap. Byte offsets would be larger, since a Cyrillic letter takes two bytes in
    // UTF-8 but one UTF-16 unit.
    const std::vector<std::tuple<std::string, int, int>> runs = {
        {"bold", 32, 5}, {"italic", 38, 7}, {"spoiler", 57, 4}, {"text_link", 77, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(door.entities(i).type(), std::get<0>(runs[i]));
        EXPECT_EQ(door.entities(i).offset(), std::get<1>(runs[i]));
        EXPECT_EQ(door.entities(i).length(), std::get<2>(runs[i]));
    }
    EXPECT_EQ(door.entities(3).url(), "https://wemb.app");
    EXPECT_EQ(s.find_message(823)->link_preview().site_name(), "Wemb");
    EXPECT_EQ(s.find_message(864)->mentions(0).length(), 6);
    EXPECT_EQ(s.find_message(954)->mentions(0).length(), 6);
    EXPECT_EQ(s.find_message(902)->created_at(), s.find_message(901)->created_at() + 120);

    // Stored media and what the messages say of them.
    ASSERT_EQ(s.uploads.size(), 3u);
    // The photo at its full resolution, the size its message records.
    EXPECT_GT(s.media("00000000-0000-4000-8000-000000000904")->content().size(), 50'000u);
    // The same 1600 by 1200 must stand in the stored photo and in message 904, which is checked
    // further down.
    EXPECT_EQ(s.media("00000000-0000-4000-8000-000000000904")->width, 1600u);
    EXPECT_EQ(s.media("00000000-0000-4000-8000-000000000904")->height, 1200u);
    // Message 836 states this size too, so replacing the recording means changing both numbers.
    EXPECT_EQ(s.media("6f1d3c52-8a4e-4b7f-9c21-5e0a7b3d9f14")->content().size(), 111520u);
    EXPECT_EQ(s.media("2c8e4a91-6b3f-4d0e-a7c5-1f9b2e6d8a37")->content().size(), 155042u);
    EXPECT_EQ(s.media("2c8e4a91-6b3f-4d0e-a7c5-1f9b2e6d8a37")->kind, "video_circle");
    EXPECT_EQ(s.find_message(836)->media().size(), 111520u);
    EXPECT_TRUE(s.find_message(837)->media().round());
    EXPECT_EQ(s.find_message(904)->photo().width(), 1600u);
    EXPECT_EQ(s.find_message(904)->photo().height(), 1200u);
    const auto jpeg = s.media("00000000-0000-4000-8000-000000000904")->content();
    // Every JPEG file starts with these two bytes.
    EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
    // Both sides come from the sticker set, so the test holds when the file id changes.
    EXPECT_EQ(s.find_message(906)->sticker().file(), stickers::made("wemb_places", "3")->file);

    // Communities.
    ASSERT_EQ(s.spaces.size(), 2u);
    // Rights and counters are read from the view and not from the stored space, as the view is
    // made for the account.
    const auto club = s.space_view(s.spaces.at(401));
    EXPECT_EQ(club.role(), "member");
    EXPECT_EQ(club.member_count(), 1240);
    EXPECT_EQ(club.everyone().id(), 401);
    for (const auto &section : club.sections()) {
        if (section.type() == "category")
            EXPECT_EQ(section.rights(), 0);
        else
            // The feed takes no posts from members; the referees' voice channel lets none of them in.
            EXPECT_EQ(section.rights(), section.id() == 411   ? 0x3DE04
                                        : section.id() == 412 ? 0x39E07
                                                              : 0x3DE07)
                << section.id();
    }
    // The section is taken by position, so the next line checks its id before anything is read
    // from it.
    const auto *general = &club.sections(2);
    ASSERT_EQ(general->id(), 413);
    EXPECT_EQ(general->last_id(), 954); // thread messages do not count
    EXPECT_EQ(general->unread_mentions(), 1);
    EXPECT_EQ(s.spaces.at(402).space.rights(), 0x400FFFFF);
    EXPECT_EQ(s.spaces.at(402).audit.size(), 4u);
    EXPECT_FALSE(s.spaces.at(402).audit.at(2).has_actor_id());
    // at() throws for a missing key, so this proves that 107 is listed as banned and that the
    // entry holds no value.
    EXPECT_EQ(s.spaces.at(402).banned.at(107), std::nullopt);
    EXPECT_TRUE(s.public_spaces.contains("wemb_news"));
    // The account has not joined community 403, so it is missing from spaces. The invite in
    // message 845 and the lookup of section 435 must still lead to it.
    EXPECT_FALSE(s.spaces.contains(403));
    EXPECT_EQ(s.find_message(845)->invite().space_id(), 403);
    EXPECT_EQ(s.sticker_library, (std::vector<std::string>{"wemb_places"}));
    EXPECT_TRUE(s.commented(950));
    EXPECT_FALSE(s.commented(970)); // the feed of a community not joined
    EXPECT_EQ(s.space_of_section(435), 403);

    const auto thread = operations::threads::info(s, 950);
    // The result is optional and gets dereferenced below, so the test has to stop here if there is
    // none.
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(thread->message_count(), 2);
    EXPECT_EQ(thread->last_message_id(), 958);
    EXPECT_EQ(thread->unread_count(), 2);
    EXPECT_FALSE(thread->following());
    // The enriched message must carry the same count as the thread's own info.
    EXPECT_EQ(s.enriched(*s.find_message(950)).thread().message_count(), 2);
}

TEST(DemoWorld, EmptyScenarioKeepsOnlyThePeople) {
    auto options = quiet_options();
    options.scenario = DemoScenario::Empty;
    const auto s = make_world(options);
    // The same seven people as in the normal world.
    EXPECT_EQ(s.people.size(), 7u);
    EXPECT_TRUE(s.conversations.empty());
    EXPECT_TRUE(s.messages.empty());
    EXPECT_TRUE(s.spaces.empty());
    EXPECT_TRUE(s.public_spaces.empty());
    EXPECT_TRUE(s.uploads.empty());
    EXPECT_TRUE(s.folders.empty());
    EXPECT_TRUE(s.groups.empty());
    EXPECT_EQ(s.apps.size(), 1u);
}

TEST(DemoWorld, ErrorScenarioBuildsTheWholeWorld) {
    auto options = quiet_options();
    options.scenario = DemoScenario::Error;
    // The error scenario builds as many messages as the normal one, so a difference in behaviour
    // has to come from elsewhere than a smaller world.
    EXPECT_EQ(make_world(options).messages.size(), 87u);
}

TEST(DemoWorld, SwitchesLeaveOutCallsAndTheGroup) {
    auto options = quiet_options();
    options.with_calls = false;
    options.with_group = false;
    const auto s = make_world(options);
    for (state::Id id : {899, 900, 741, 742, 805, 842})
        EXPECT_FALSE(has_message(s, id)) << id;
    // The list above names known ids; this loop also catches a call added later under another id.
    for (const auto &m : s.messages)
        EXPECT_FALSE(m.has_service()) << m.id();
    EXPECT_EQ(s.find_conversation(206), nullptr);
    EXPECT_TRUE(s.groups.empty());
    EXPECT_EQ(s.conversations.size(), 5u);
    // In the full world 202 has two unread messages after 739. They are the calls 741 and 742, so
    // without them nothing is unread and the last text is an ordinary message.
    EXPECT_EQ(s.find_conversation(202)->unread(), 0);
    EXPECT_EQ(s.find_conversation(202)->last_text(), "Договорились 👍");
    // Without 805 another message is the last of 203, and last_read turns from false to true.
    EXPECT_TRUE(s.find_conversation(203)->last_read());
    // One less than the 4 of the full world, because 842 is gone.
    EXPECT_EQ(s.find_conversation(205)->unread(), 3);
    // The read mark stays where it was, although 899 and 900 before it are left out.
    EXPECT_EQ(s.find_conversation(201)->read_id(), 902);
}

TEST(DemoWorld, AnEarlyClockSaturatesButKeepsAddedSteps) {
    auto options = quiet_options();
    // Most fixture times are the clock minus some seconds. These are unsigned, so 0 - 300 would
    // wrap to 4294966996; the subtraction must stop at 0 instead.
    options.clock = 0;
    const auto s = make_world(options);
    EXPECT_EQ(s.find_message(901)->created_at(), 0u);
    // Steps added after the subtraction still count: 901 stops at 0 and 902 comes 120 seconds
    // later.
    EXPECT_EQ(s.find_message(902)->created_at(), 120u);
    EXPECT_EQ(s.find_message(701)->created_at(), 1700u);
    // Messages from 701 on are 1700 seconds apart, and 739 is the 39th of them, so its time is
    // 66300.
    EXPECT_EQ(s.find_message(739)->created_at(), 1700u * 39);
    EXPECT_EQ(s.spaces.at(402).audit.at(0).created_at(), 0u);
}

TEST(DemoAssets, StickersAndStoryPictures) {
    auto pizza = stickers::made("wemb_places", "3");
    ASSERT_TRUE(pizza.has_value());
    EXPECT_EQ(pizza->emoji, "🍕");
    EXPECT_TRUE(pizza->file.ends_with("e63"));
    // The set has four stickers with ids counted from 1, so "5" is past the end. "10" must fail as
    // well, which it would not if only the first digit were read.
    EXPECT_FALSE(stickers::made("wemb_places", "5"));
    EXPECT_FALSE(stickers::made("wemb_places", "10"));
    EXPECT_FALSE(stickers::made("brask", "1"));

    // The argument comes back as the set's added flag.
    const auto set = stickers::made_set(true);
    ASSERT_EQ(set.stickers_size(), 4);
    EXPECT_TRUE(set.added());
    EXPECT_EQ(set.cover(), set.stickers(0).file());
    EXPECT_EQ(set.stickers(3).id(), "4");
}

} // namespace
} // namespace wemb_demo::testing
