// The root layout's choices as a table: centre, right-hand column and fade key for each place.
#include "shell/layout.hpp"

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

store::Chat row(std::int64_t id, bool group) {
    store::Chat c;
    c.id = id;
    c.is_group = group;
    return c;
}

TEST(Layout, CentreAndColumnFollowThePlaceTheFlagsAndTheWidth) {
    const store::Chat direct = row(7, false), group = row(8, true);
    struct Case {
        const char *what;
        LayoutInput in;
        Centre centre;
        Column column;
        QString key;
    };
    auto chat = [](const store::Chat &c, double width) {
        LayoutInput in;
        in.open = Place::chat(c.id);
        in.chat = &c;
        in.width = width;
        return in;
    };
    auto with = [](LayoutInput in, auto change) {
        change(in);
        return in;
    };
    auto community = [](std::optional<std::int64_t> section) {
        LayoutInput in;
        in.open = Place::community(40);
        in.section = section;
        in.community = 40;
        in.width = 1280;
        return in;
    };
    const Case cases[] = {
        {"home", LayoutInput{}, Centre::Home, Column::None, "home"},
        {"direct chat", chat(direct, 1280), Centre::Chat, Column::None, "chat-7"},
        {"person column", with(chat(direct, 900), [](auto &in) { in.peer_shown = true; }), Centre::Chat,
         Column::Person, "chat-7"},
        {"a group shows no person", with(chat(group, 900), [](auto &in) { in.peer_shown = true; }),
         Centre::Chat, Column::None, "chat-8"},
        {"members at 1100", chat(group, 1100), Centre::Chat, Column::Members, "chat-8"},
        {"members at exactly 1056", chat(group, 1056), Centre::Chat, Column::Members, "chat-8"},
        {"no members below 1056", chat(group, 1055.9), Centre::Chat, Column::None, "chat-8"},
        {"members asked for below 1056", with(chat(group, 960), [](auto &in) { in.members_asked = true; }),
         Centre::Chat, Column::Members, "chat-8"},
        {"asked for but hidden",
         with(chat(group, 960), [](auto &in) { in.members_asked = true, in.members_shown = false; }),
         Centre::Chat, Column::None, "chat-8"},
        {"members hidden", with(chat(group, 1280), [](auto &in) { in.members_shown = false; }), Centre::Chat,
         Column::None, "chat-8"},
        {"search beats members", with(chat(group, 1280), [](auto &in) { in.search_shown = true; }),
         Centre::Chat, Column::Search, "chat-8"},
        {"shared beats person",
         with(chat(direct, 1280), [](auto &in) { in.shared_shown = in.peer_shown = true; }), Centre::Chat,
         Column::Shared, "chat-7"},
        {"search beats shared",
         with(chat(direct, 1280), [](auto &in) { in.shared_shown = in.search_shown = true; }), Centre::Chat,
         Column::Search, "chat-7"},
        {"unknown chat: flags only",
         with(chat(direct, 1280), [](auto &in) { in.chat = nullptr, in.peer_shown = true; }), Centre::Chat,
         Column::None, "chat-7"},
        {"room's own chat beside the stage",
         with(chat(direct, 1280), [](auto &in) { in.stage_shown = true, in.voice_section = 7; }),
         Centre::Stage, Column::None, "chat-7"},
        {"another chat while on stage",
         with(chat(direct, 1280), [](auto &in) { in.stage_shown = true, in.voice_section = 9; }),
         Centre::Chat, Column::None, "chat-7"},
        {"community without a channel", community(std::nullopt), Centre::Empty, Column::None,
         "community-40-0"},
        {"community channel with members", community(41), Centre::Chat, Column::Members, "community-40-41"},
        {"thread beats search",
         with(community(41), [](auto &in) { in.thread_chat = 41, in.search_shown = true; }), Centre::Chat,
         Column::Thread, "community-40-41"},
        {"thread of another channel",
         with(community(41), [](auto &in) { in.thread_chat = 42, in.thread_list_chat = 41; }), Centre::Chat,
         Column::Threads, "community-40-41"},
        {"search in a channel", with(community(41), [](auto &in) { in.search_shown = true; }), Centre::Chat,
         Column::Search, "community-40-41"},
        {"another community loaded", with(community(41), [](auto &in) { in.community = 50; }), Centre::Chat,
         Column::None, "community-40-41"},
        {"stage over any community",
         with(community(41), [](auto &in) { in.stage_shown = true, in.voice_section = 99; }), Centre::Stage,
         Column::None, "community-40-41"},
    };
    for (const auto &c : cases) {
        const auto got = choose_layout(c.in);
        EXPECT_EQ(got.centre, c.centre) << c.what;
        EXPECT_EQ(got.column, c.column) << c.what;
        EXPECT_EQ(got.fade_key, c.key) << c.what;
    }
}

TEST(Layout, ANarrowChatGivesWayToItsColumn) {
    struct Case {
        const char *what;
        Column column;
        double room;
        double width;
    };
    // The room is the chat column's width: a 1280 px window leaves 936 px beside the rail and sidebar,
    // a 960 px one 616.
    const Case cases[] = {
        {"no column", Column::None, 616, 0},
        {"a thread at 1280 px", Column::Thread, 936, 380},
        {"a thread where the chat keeps its least", Column::Thread, 740, 380},
        {"a thread narrower, the chat at its least", Column::Thread, 700, 340},
        {"a thread at its least", Column::Thread, 660, 300},
        {"a thread at 960 px takes the room", Column::Thread, 616, 616},
        {"the threads list likewise", Column::Threads, 616, 616},
        {"search keeps its width while it fits", Column::Search, 616, 240},
        {"search in a narrower room", Column::Search, 560, 560},
        {"the person page shrinks first", Column::Person, 650, 290},
        {"members", Column::Members, 936, 240},
    };
    for (const auto &c : cases)
        EXPECT_EQ(column_width(c.column, c.room), c.width) << c.what;
}

TEST(Layout, AGroupsMembersColumnListsItsAdmins) {
    store::Chat group = row(8, true);
    group.member_count = 31;
    store::Community c = group_community(group);
    EXPECT_EQ(c.id, 8);
    EXPECT_EQ(c.member_count, 31);
    EXPECT_TRUE(c.sections.empty());
    ASSERT_EQ(c.roles.size(), 1u);
    EXPECT_EQ(c.roles[0].id, 0);
    EXPECT_EQ(c.roles[0].name, "Администраторы");
    EXPECT_FALSE(c.roles[0].color);
    EXPECT_EQ(group_community(row(9, true)).member_count, 0);
}

} // namespace
} // namespace wemb::shell
