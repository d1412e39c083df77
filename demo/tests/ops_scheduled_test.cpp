// Scheduled messages of the own user, on the demo world directly.
#include "demo/operations/message_family.hpp"
#include "demo/tests/util.hpp"

namespace wemb_demo::testing::ops_scheduled {
namespace {

using operations::Outcome;
using state::Id;
using state::State;

// Schedule and edit share this refusal. The limit counts characters, not bytes: "ж" takes two
// bytes in UTF-8, so the accepted text of 4000 of them is 8000 bytes long.
constexpr std::string_view kBadLength = "Сообщение должно содержать от 1 до 4000 символов.";

// Calls the handler of this message family directly instead of going through the general
// dispatcher. The frame comes by value, so a test may pass a temporary or keep using its own named
// frame afterwards.
Outcome scheduled(State &s, v1::ClientFrame f) {
    return operations::messages::handle_scheduled(s, f);
}

// Adds the scheduled entries to what expect_refusal compares. The caller has to copy the state
// before it runs the request, since the handler changes the state in place.
void expect_refused(const Outcome &out, const State &before, const State &after, int code,
                    std::string_view text) {
    expect_refusal(out, before, after, code, text);
    EXPECT_TRUE(same_records(before.scheduled, after.scheduled));
}

// The send time sits beside the nested message, while chat, text and client id go inside it. Tests
// that need more fields reach into the returned frame before sending it.
v1::ClientFrame schedule(Id chat, std::string text, std::uint32_t send_at, std::string client_id) {
    v1::ClientFrame f;
    auto *r = f.mutable_schedule_message();
    r->set_send_at(send_at);
    r->mutable_message()->set_conversation_id(chat);
    r->mutable_message()->set_text(std::move(text));
    r->mutable_message()->set_client_message_id(std::move(client_id));
    return f;
}

v1::ClientFrame list(Id chat) {
    v1::ClientFrame f;
    f.mutable_scheduled_messages()->set_conversation_id(chat);
    return f;
}

// An absent option leaves its field unset, which means "keep the stored value". That differs from
// an empty string: edit with "" is refused for its length, while edit with nullopt leaves the text
// alone.
v1::ClientFrame edit(Id chat, Id id, std::optional<std::string> text, std::optional<std::uint32_t> send_at) {
    v1::ClientFrame f;
    auto *r = f.mutable_scheduled_edit();
    r->set_conversation_id(chat);
    r->set_message_id(id);
    if (text)
        r->set_text(*text);
    if (send_at)
        r->set_send_at(*send_at);
    return f;
}

v1::ClientFrame ids_frame(bool send_now, Id chat, std::vector<Id> ids) {
    v1::ClientFrame f;
    // Just the chosen branch of the conditional runs, so the other request is never marked present
    // in the frame. Both requests have the same message type, which lets one pointer fill either
    // of them.
    auto *r = send_now ? f.mutable_scheduled_send_now() : f.mutable_scheduled_delete();
    r->set_conversation_id(chat);
    for (Id id : ids)
        r->add_ids(id);
    return f;
}

// The piece is a string because a Cyrillic letter takes more than one char, so the fill
// constructor of std::string could not repeat it.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Asks through the list request instead of reading s.scheduled, so the ids come in the order a
// client would see.
std::vector<Id> listed(State &s, Id chat) {
    std::vector<Id> ids;
    // The outcome needs a name: the loop below walks a reference into its response, which would
    // dangle if the temporary were destroyed first.
    const auto out = scheduled(s, list(chat));
    for (const auto &m : out.response->scheduled_messages().messages())
        ids.push_back(m.id());
    return ids;
}

TEST(DemoScheduled, ScheduleStoresTheTrimmedTextAndTheRequestsFields) {
    auto s = make_world(quiet_options());
    auto f = schedule(201, "  завтра в 9  ", 42, "s-1");
    auto *m = f.mutable_schedule_message()->mutable_message();
    m->add_entities()->set_type("bold");
    m->add_mentions()->set_user_id(102);
    m->set_reply_to_id(902);
    m->set_silent(true);
    m->set_photo_upload_id("ignored");
    const auto out = scheduled(s, f);
    ASSERT_TRUE(out.response && out.response->has_schedule_message())
        << wemb_proto::debug_text(*out.response);
    const auto &entry = out.response->schedule_message().message();
    // Scheduled entries take their ids from the same counter as ordinary messages. The world
    // starts at 1000, so the first entry is 1001 and the counter moves with it.
    EXPECT_EQ(entry.id(), 1001);
    EXPECT_EQ(s.last_message_id, 1001);
    EXPECT_EQ(entry.conversation_id(), 201);
    EXPECT_EQ(entry.text(), "завтра в 9");
    EXPECT_EQ(entry.send_at(), 42u); // in the past, and still kept
    EXPECT_EQ(entry.client_message_id(), "s-1");
    EXPECT_EQ(entry.entities_size(), 1);
    EXPECT_EQ(entry.mentions_size(), 1);
    EXPECT_EQ(entry.reply_to_id(), 902);
    EXPECT_TRUE(entry.silent());
    EXPECT_FALSE(entry.has_error());
    ASSERT_EQ(s.scheduled.size(), 1u);
    // The answer must equal the stored record as a whole, which also covers fields not checked one
    // by one above.
    EXPECT_TRUE(wemb_proto::equal(s.scheduled[0], entry));
    EXPECT_EQ(s.find_conversation(201)->scheduled_count(), 1u);
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].event(), "scheduled");
    EXPECT_EQ(out.changes[0].conversation_id(), 201);
    EXPECT_FALSE(out.changes[0].has_message());

    // The same client id gives the stored entry back, whatever the rest says, with no push.
    const auto again = scheduled(s, schedule(202, "другое", 7, "s-1"));
    ASSERT_TRUE(again.response->has_schedule_message());
    EXPECT_TRUE(wemb_proto::equal(again.response->schedule_message().message(), entry));
    EXPECT_TRUE(again.changes.empty());
    EXPECT_EQ(s.scheduled.size(), 1u);

    // Without a client id there is nothing to repeat.
    scheduled(s, schedule(201, "a", 1, ""));
    scheduled(s, schedule(201, "b", 1, ""));
    EXPECT_EQ(s.scheduled.size(), 3u);
}

TEST(DemoScheduled, ScheduleRefusals) {
    auto s = make_world(quiet_options());
    // This accepted text of exactly 4000 characters proves the upper bound and leaves one entry in
    // place, so the refusals below are compared against a list that is not empty.
    ASSERT_TRUE(scheduled(s, schedule(201, repeat("ж", 4000), 1, "max")).response->has_schedule_message());
    // With no nested message the text is empty and no chat is named either. The expected answer is
    // the one about length, so that check comes before the search for the chat.
    v1::ClientFrame no_message;
    no_message.mutable_schedule_message()->set_send_at(5);
    struct Case {
        std::string name;
        v1::ClientFrame frame;
        int code;
        std::string_view text;
    } cases[] = {
        {"4001", schedule(201, repeat("ж", 4001), 1, "a"), 400, kBadLength},
        {"blanks", schedule(201, " \t\n ", 1, "b"), 400, kBadLength},
        {"no message", no_message, 400, kBadLength},
        {"a community section", schedule(413, "x", 1, "c"), 404, "Диалог недоступен."},
        {"unknown chat", schedule(9999, "x", 1, "d"), 404, "Диалог недоступен."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = s;
        // The state is passed by reference, so expect_refused sees it after the handler has run,
        // whatever order the arguments are evaluated in. The copy made above holds the earlier
        // state.
        expect_refused(scheduled(s, c.frame), before, s, c.code, c.text);
    }
}

TEST(DemoScheduled, TheListIsEarliestFirstAndStable) {
    auto s = make_world(quiet_options());
    scheduled(s, schedule(202, "a", 300, "a")); // 1001
    scheduled(s, schedule(202, "b", 100, "b")); // 1002
    scheduled(s, schedule(201, "elsewhere", 50, "c"));
    scheduled(s, schedule(202, "d", 300, "d")); // 1004
    const auto seq = s.seq;
    // Entry 1002 is due at 100 and comes first. 1001 and 1004 are both due at 300 and keep the
    // order in which they were scheduled. 1003 belongs to chat 201 and is left out.
    EXPECT_EQ(listed(s, 202), (std::vector<Id>{1002, 1001, 1004}));
    EXPECT_TRUE(listed(s, 9999).empty()); // the chat is not checked
    const auto out = scheduled(s, list(202));
    EXPECT_TRUE(out.changes.empty());
    EXPECT_EQ(s.seq, seq);
}

TEST(DemoScheduled, EditChangesWordsOrTime) {
    auto s = make_world(quiet_options());
    auto f = schedule(201, "текст", 100, "e");
    // The formatting is here to show the difference between the two edits: a change of time keeps
    // it, a change of words drops it.
    f.mutable_schedule_message()->mutable_message()->add_entities()->set_type("bold");
    scheduled(s, f); // 1001

    auto out = scheduled(s, edit(201, 1001, std::nullopt, 500));
    ASSERT_TRUE(out.response && out.response->has_scheduled_edit());
    EXPECT_EQ(out.response->scheduled_edit().message().send_at(), 500u);
    EXPECT_EQ(s.scheduled[0].text(), "текст");
    EXPECT_EQ(s.scheduled[0].entities_size(), 1);
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].event(), "scheduled");

    // New words come as sent and replace the formatting, also with none.
    out = scheduled(s, edit(201, 1001, " новое ", std::nullopt));
    EXPECT_EQ(s.scheduled[0].text(), " новое ");
    EXPECT_EQ(s.scheduled[0].entities_size(), 0);
    EXPECT_EQ(s.scheduled[0].send_at(), 500u);
    EXPECT_TRUE(wemb_proto::equal(out.response->scheduled_edit().message(), s.scheduled[0]));

    // New words follow the rule of new scheduled messages.
    EXPECT_TRUE(
        scheduled(s, edit(201, 1001, repeat("ж", 4000), std::nullopt)).response->has_scheduled_edit());
    // The refused edits with valid words isolate the lookup: 1001 exists but not in chat 202, and
    // 1002 does not exist. Some length cases also carry send_at 1, so a time applied before the
    // text check would show up as a changed record.
    struct Case {
        std::string name;
        v1::ClientFrame frame;
        int code;
        std::string_view text;
    } cases[] = {
        {"another chat", edit(202, 1001, "x", 1), 404, "Отложенное сообщение уже отправлено или удалено."},
        {"unknown", edit(201, 1002, "x", 1), 404, "Отложенное сообщение уже отправлено или удалено."},
        {"empty", edit(201, 1001, "", 1), 400, kBadLength},
        {"blanks", edit(201, 1001, "   ", std::nullopt), 400, kBadLength},
        {"4001", edit(201, 1001, repeat("ж", 4001), 1), 400, kBadLength},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = s;
        expect_refused(scheduled(s, c.frame), before, s, c.code, c.text);
    }
}

TEST(DemoScheduled, DeleteTakesOnlyTheChatsNamedEntriesAndAlwaysPushes) {
    auto s = make_world(quiet_options());
    scheduled(s, schedule(201, "a", 1, "a")); // 1001
    scheduled(s, schedule(202, "b", 1, "b")); // 1002
    scheduled(s, schedule(201, "c", 1, "c")); // 1003
    // Three kinds of id in one request: 1001 is removed, 1002 stays because it belongs to chat
    // 202, and 7777 matches nothing. Ids that do not match are skipped and do not turn the answer
    // into an error.
    auto out = scheduled(s, ids_frame(false, 201, {1001, 1002, 7777}));
    ASSERT_TRUE(out.response && out.response->has_scheduled_delete());
    EXPECT_EQ(listed(s, 201), (std::vector<Id>{1003}));
    EXPECT_EQ(listed(s, 202), (std::vector<Id>{1002}));
    EXPECT_EQ(s.find_conversation(201)->scheduled_count(), 1u);

    out = scheduled(s, ids_frame(false, 201, {7777}));
    ASSERT_TRUE(out.response->has_scheduled_delete());
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].event(), "scheduled");
    EXPECT_EQ(out.changes[0].conversation_id(), 201);

    scheduled(s, ids_frame(false, 201, {1003}));
    // When the last entry goes, the count is cleared instead of being stored as 0, so its presence
    // tells whether the chat has scheduled messages.
    EXPECT_FALSE(s.find_conversation(201)->has_scheduled_count());
}

TEST(DemoScheduled, SendNowPostsTheEntriesInListOrder) {
    auto s = make_world(quiet_options());
    // This entry is due later than the next one, 900 against 100, yet it must be posted first.
    // Posting follows the order of storage, neither the due times nor the ids in the request.
    scheduled(s, schedule(201, "first", 900, "n-1")); // 1001
    auto f = schedule(201, "second", 100, "n-2");     // 1002
    f.mutable_schedule_message()->mutable_message()->add_mentions()->set_user_id(102);
    f.mutable_schedule_message()->mutable_message()->add_entities()->set_type("italic");
    f.mutable_schedule_message()->mutable_message()->set_reply_to_id(901);
    scheduled(s, f);
    scheduled(s, schedule(202, "other chat", 1, "n-3")); // 1003
    // The timer is set so that the missing expiry further down means something: messages posted
    // from the schedule do not take the chat's auto-delete time.
    s.find_conversation(201)->set_auto_delete(86400);

    const auto out = scheduled(s, ids_frame(true, 201, {1002, 1001, 1003}));
    ASSERT_TRUE(out.response && out.response->has_scheduled_send_now());
    ASSERT_EQ(out.changes.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out.changes[i].event(), "message");
        EXPECT_EQ(out.changes[i].conversation_id(), 201);
        // Posted messages get new ids instead of keeping their scheduled ones. Three entries used
        // 1001 to 1003, so the two posts are 1004 and 1005.
        EXPECT_EQ(out.changes[i].message().id(), 1004 + i);
    }
    EXPECT_EQ(out.changes[2].event(), "scheduled");
    EXPECT_FALSE(out.changes[2].has_message());

    const auto *first = s.find_message(1004);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "first"); // list order, not the order of the ids
    EXPECT_EQ(first->client_message_id(), "n-1");
    // The client id now leads to the posted message, 1004, and not to the former entry 1001.
    EXPECT_EQ(s.client_ids.at("n-1"), 1004);
    const auto *second = s.find_message(1005);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "second");
    EXPECT_EQ(second->sender_id(), s.me);
    EXPECT_EQ(second->created_at(), kClock);
    EXPECT_EQ(second->mentions_size(), 1);
    EXPECT_EQ(second->entities_size(), 1);
    EXPECT_EQ(second->reply_to_id(), 901);
    EXPECT_FALSE(second->has_expires_at());
    // The push carries the enriched copy for the reader, so it is compared with the enriched form
    // and not with the bare stored record.
    EXPECT_TRUE(wemb_proto::equal(out.changes[1].message(), s.enriched(*second)));

    EXPECT_TRUE(listed(s, 201).empty());
    EXPECT_EQ(listed(s, 202), (std::vector<Id>{1003}));
    EXPECT_EQ(s.find_conversation(201)->last_id(), 1005);
    EXPECT_FALSE(s.find_conversation(201)->has_scheduled_count());

    // Nothing named: still answered, with the one "scheduled" push.
    const auto none = scheduled(s, ids_frame(true, 201, {1001}));
    ASSERT_TRUE(none.response->has_scheduled_send_now());
    ASSERT_EQ(none.changes.size(), 1u);
    EXPECT_EQ(none.changes[0].event(), "scheduled");
}

} // namespace
} // namespace wemb_demo::testing::ops_scheduled
