/*
 * Checks how conversation messages are read, ordered and changed: kind and peer, drafts, photo
 * keys, the chat list, read marks and folders. Most functions derive a value from a message or
 * refuse with an empty optional. In chat_state a request is built first, and apply then writes the
 * effect of a request or a result into the Conversation. ReadMarks is the one object that carries
 * state between calls, and it advances on acknowledgement, not on sending.
 */
#include "proto/rules/chat_state.hpp"
#include "proto/rules/conversations.hpp"
#include "proto/rules/folders.hpp"

#include <gtest/gtest.h>

namespace wemb_proto::rules {
namespace {

v1::Conversation chat(std::int64_t id) {
    v1::Conversation c;
    c.set_id(id);
    return c;
}

TEST(Conversations, KindsAndPeer) {
    using conversations::ChatKind;
    auto personal = chat(1);
    personal.set_peer_id("42");
    EXPECT_EQ(conversations::chat_kind(personal), ChatKind::Personal);
    EXPECT_EQ(conversations::peer_user_id(personal), 42);
    // The whole peer id must be a number, and a negative one is refused here although
    // parse_decimal_id accepts a minus sign.
    personal.set_peer_id("4 2");
    EXPECT_FALSE(conversations::peer_user_id(personal));
    personal.set_peer_id("-4");
    EXPECT_FALSE(conversations::peer_user_id(personal));
    auto saved = chat(2);
    saved.set_is_saved(true);
    EXPECT_EQ(conversations::chat_kind(saved), ChatKind::Saved);
    auto odd = chat(3);
    // An empty kind that was explicitly set names no known kind, so it falls to Other and not to
    // Personal.
    odd.set_kind("");
    EXPECT_EQ(conversations::chat_kind(odd), ChatKind::Other);
    odd.set_kind("channel");
    EXPECT_EQ(conversations::chat_kind(odd), ChatKind::Channel);
}

TEST(Conversations, DraftTimes) {
    struct Case {
        double at;
        std::optional<std::int64_t> ms;
    };
    // Seconds become whole milliseconds by rounding: 0.0625 s is 62.5 ms and gives 63. That
    // fraction is exact in binary, so the row tests the rounding and not a representation error.
    // The last row is finite, but times 1000 it passes the int64 maximum of 9223372036854775807,
    // so it is refused before any conversion could overflow.
    const Case cases[] = {
        {1700000000.25, 1700000000250},
        {0.0625, 63},
        {1.5, 1500},
        {0.0, 0},
        {-0.0, 0},
        {-1.0, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {9223372036854778.0, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(conversations::draft_millis(c.at), c.ms) << c.at;
    }
    auto cleared = chat(1);
    // A time without text is no draft. Once the text is there, the 5 seconds come back as 5000
    // milliseconds.
    cleared.set_draft_at(5);
    EXPECT_FALSE(conversations::draft(cleared));
    cleared.set_draft("hi");
    EXPECT_EQ(conversations::draft(cleared), (conversations::Draft{"hi", 5000}));
}

TEST(Conversations, PhotoVersionsBecomeCacheKeysOnlyWhenPlain) {
    auto c = chat(1);
    EXPECT_FALSE(conversations::photo_cache_key(c));
    c.set_photo("v3_ab-C");
    EXPECT_EQ(conversations::photo_cache_key(c), "v3_ab-C");
    // A dot, slash, space or percent sign voids the key, and so does an empty version. Letters,
    // digits, underscore and hyphen pass, as in the key above.
    for (const char *bad : {"../x", "a/b", "a.b", "", "a b", "%2e%2e"}) {
        c.set_photo(bad);
        EXPECT_FALSE(conversations::photo_cache_key(c)) << bad;
    }
}

TEST(Conversations, ListOrderAndDroppedChats) {
    v1::ListResult list;
    auto add = [&](std::int64_t id, bool pinned, std::optional<std::uint32_t> last_at,
                   bool archived = false) {
        auto *c = list.add_conversations();
        c->set_id(id);
        c->set_is_pinned(pinned);
        c->set_is_archived(archived);
        if (last_at) {
            c->set_last_at(*last_at);
        }
    };
    // Chat 3 is pinned and leads in spite of its old time of 5. Then come 4 at 200, and 2 before
    // 5, which share 100; chat 1 has no time and goes last. Chat 6 has the newest time but is
    // archived, so it shows up in the archived list alone.
    add(1, false, std::nullopt);
    add(2, false, 100);
    add(3, true, 5);
    add(4, false, 200);
    add(5, false, 100);
    add(6, false, 900, true);
    std::vector<std::int64_t> order;
    for (const auto *c : conversations::chat_list(list, false)) {
        order.push_back(c->id());
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 4, 2, 5, 1}));
    EXPECT_EQ(conversations::chat_list(list, true).size(), 1u);
    // Chats 1 and 6 are still in the result, 6 even though it is archived, so 7 and 8 are the ones
    // dropped, in stored order.
    const std::int64_t stored[] = {1, 7, 6, 8};
    EXPECT_EQ(conversations::dropped_chats(stored, list), (std::vector<std::int64_t>{7, 8}));
}

TEST(ChatState, ReadMarksOnlyMoveForward) {
    chat_state::ReadMarks marks;
    // Message id 0 marks nothing as read, so there is no request to send.
    EXPECT_FALSE(marks.mark(5, 0));
    auto first = marks.mark(5, 10);
    ASSERT_TRUE(first);
    EXPECT_TRUE(marks.mark(5, 10)); // not yet acknowledged: may go again
    marks.acknowledged(*first);
    // After 10 is acknowledged, 9 and 10 are refused and 11 passes. Chat 6 has a mark of its own
    // and may start at 1.
    EXPECT_FALSE(marks.mark(5, 9));
    EXPECT_FALSE(marks.mark(5, 10));
    EXPECT_TRUE(marks.mark(5, 11));
    EXPECT_TRUE(marks.mark(6, 1));

    // The request carries 10, below the 20 already stored, so read_id stays. The manual unread
    // flag is cleared all the same.
    auto c = chat(5);
    c.set_read_id(20);
    c.set_marked_unread(true);
    chat_state::apply(c, *first);
    EXPECT_EQ(c.read_id(), 20);
    EXPECT_FALSE(c.marked_unread());
}

TEST(ChatState, RequestsAndTheirEffects) {
    auto c = chat(5);
    c.set_is_pinned(true);
    EXPECT_FALSE(chat_state::toggle_pin(c).pinned());
    v1::ArchiveResult archived;
    // Archiving also removes the pin, which was set above so that the change can be seen.
    archived.set_archived(true);
    chat_state::apply(c, archived);
    EXPECT_TRUE(c.is_archived());
    EXPECT_FALSE(c.is_pinned());
    EXPECT_TRUE(chat_state::mark_unread(c)->unread());

    auto saved = chat(1);
    saved.set_is_saved(true);
    EXPECT_FALSE(chat_state::toggle_archive(saved));
    EXPECT_FALSE(chat_state::mark_unread(saved));
    EXPECT_FALSE(chat_state::delete_chat(saved, false));
    auto group = chat(2);
    group.set_kind("group");
    // The same group deletion is refused or allowed by its second argument alone.
    EXPECT_FALSE(chat_state::delete_chat(group, true));
    EXPECT_TRUE(chat_state::delete_chat(group, false));

    // Three conditions must hold together: the feature is on, the chat is neither a group nor the
    // saved one, and the period is 0, 1, 7 or 30 days in seconds. One hour, 3600, is not among
    // them.
    const sending::Features with{{"auto_delete"}};
    for (std::uint32_t s : {0u, 86400u, 604800u, 2592000u}) {
        EXPECT_TRUE(chat_state::auto_delete(c, s, with)) << s;
    }
    EXPECT_FALSE(chat_state::auto_delete(c, 3600, with));
    EXPECT_FALSE(chat_state::auto_delete(c, 86400, sending::Features{}));
    EXPECT_FALSE(chat_state::auto_delete(group, 86400, with));
    EXPECT_FALSE(chat_state::auto_delete(saved, 86400, with));
    chat_state::apply(c, *chat_state::auto_delete(c, 86400, with));
    EXPECT_EQ(c.auto_delete(), 86400u);
    // A period of 0 removes the field; it is not stored as a zero.
    chat_state::apply(c, *chat_state::auto_delete(c, 0, with));
    EXPECT_FALSE(c.has_auto_delete());
}

TEST(Folders, SaveRules) {
    v1::FoldersResult current;
    // The repeated 4 is there to show that duplicates collapse and the first occurrence keeps its
    // place.
    const std::int64_t chats[] = {4, 4, 7};
    const auto saved = folders::save_folder(current, std::nullopt, "  Учёба  ", chats, false, true);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name(), "Учёба");
    EXPECT_EQ(std::vector<std::int64_t>(saved->conversation_ids().begin(), saved->conversation_ids().end()),
              (std::vector<std::int64_t>{4, 7}));
    EXPECT_FALSE(saved->has_folder_id());
    EXPECT_FALSE(folders::save_folder(current, std::nullopt, "   ", chats, false, false));
    EXPECT_FALSE(folders::save_folder(current, std::nullopt, "abcdefghijklm", chats, false, false));
    // Each of these letters takes two bytes in UTF-8, so the name is 24 bytes long and still fits.
    // The limit counts characters, and the thirteen letters above exceed it.
    EXPECT_TRUE(
        folders::save_folder(current, std::nullopt, "ЖЖЖЖЖЖЖЖЖЖЖЖ", chats, false, false)); // 12 characters
    // With no chats and both flags false, the folder would have nothing to show.
    EXPECT_FALSE(folders::save_folder(current, std::nullopt, "A", {}, false, false));
    // The 101 ids are all different, so removing duplicates cannot bring the list down to an
    // accepted size.
    std::vector<std::int64_t> many(101);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<std::int64_t>(i);
    }
    EXPECT_FALSE(folders::save_folder(current, std::nullopt, "A", many, false, false));
    EXPECT_FALSE(folders::save_folder(current, 0, "A", chats, false, false)); // no folder 0
    // Ids 0 to 9 fill the list. Adding is then refused, but changing folder 0 still works, because
    // a change does not raise the count. Its id is 0, so presence and not the value tells a change
    // from a new folder.
    for (int i = 0; i < 10; ++i) {
        current.add_folders()->set_id(i);
    }
    EXPECT_FALSE(folders::save_folder(current, std::nullopt, "A", chats, false, false)); // an eleventh
    const auto changed = folders::save_folder(current, 0, "A", chats, false, false);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->has_folder_id());
}

TEST(Folders, ReorderAndView) {
    v1::FoldersResult current;
    for (std::int64_t id : {1, 2, 3}) {
        current.add_folders()->set_id(id);
    }
    // A new order must name each existing folder exactly once. The third list has the right length
    // but repeats 1 and misses 2; the fourth brings in the unknown 4.
    const std::int64_t good[] = {3, 1, 2}, short_[] = {3, 1}, twice[] = {3, 1, 1}, other[] = {3, 1, 4};
    EXPECT_TRUE(folders::reorder(current, good));
    EXPECT_FALSE(folders::reorder(current, short_));
    EXPECT_FALSE(folders::reorder(current, twice));
    EXPECT_FALSE(folders::reorder(current, other));

    std::vector<v1::Conversation> chats(4);
    for (int i = 0; i < 4; ++i) {
        chats[static_cast<std::size_t>(i)].set_id(i + 1);
    }
    // Chat 1 is muted, and chat 4 has nothing unread, so both drop out. Chat 2 stays for its count
    // and chat 3 for its manual mark. Id 99 matches no chat and is skipped. The result 3, 2
    // follows the folder's order, not that of the chats.
    chats[0].set_is_muted(true);
    chats[1].set_unread(2);
    chats[2].set_marked_unread(true);
    v1::Folder folder;
    for (std::int64_t id : {4, 3, 2, 1, 99}) {
        folder.add_conversation_ids(id);
    }
    folder.set_exclude_muted(true);
    folder.set_exclude_read(true);
    std::vector<std::int64_t> shown;
    for (const auto *c : folders::folder_view(folder, chats)) {
        shown.push_back(c->id());
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{3, 2}));
}

} // namespace
} // namespace wemb_proto::rules
