// The world's helpers on small states made by the tests.
#include "demo/fixtures/builders.hpp"
#include "demo/settings.hpp"
#include "demo/tests/util.hpp"

#include <functional>

namespace wemb_demo::testing {
namespace {

// Account 101 gets no entry in people, yet name_of(101) still has to give its name. The world
// starts with no messages, so the first one a test appends sits at messages.begin(), which the
// erase calls below rely on.
state::State small_world() {
    state::State s;
    s.me = 101;
    s.clock = kClock;
    s.people[102] = fixtures::person(102, "Rowan Tilbury", "rowan");
    s.conversations.push_back(fixtures::chat(201, 102, "Rowan Tilbury"));
    return s;
}

// Fills only the id, chat, sender and text. Other fields stay unset, so a test that checks for
// absence sees what the state's helpers did and not what this builder left.
v1::Message text_message(state::Id id, state::Id chat, state::Id sender, std::string text) {
    v1::Message m;
    m.set_id(id);
    m.set_conversation_id(chat);
    m.set_sender_id(sender);
    m.set_text(std::move(text));
    return m;
}

TEST(DemoState, NamesAndPreviews) {
    auto s = small_world();
    EXPECT_EQ(s.name_of(101), "Демьян");
    EXPECT_EQ(s.name_of(102), "Rowan Tilbury");
    // An id without a person gets a general word, not an empty string or an exception.
    EXPECT_EQ(s.name_of(999), "Пользователь");

    // Each fill works on a fresh message, and what is printed when the preview differs.
    struct Case {
        const char *what;
        std::function<void(v1::Message &)> fill;
        std::string preview;
    };
    // The first case sets a text and a sticker together, as the sticker has to win: reading the
    // text first would give the bare emoji without the word after it. The last case shows that a
    // message with no content previews as an empty string.
    const std::vector<Case> cases = {
        {"sticker",
         [](v1::Message &m) {
             m.set_text("🎉");
             m.mutable_sticker()->set_emoji("🎉");
         },
         "🎉 Стикер"},
        {"sticker without emoji", [](v1::Message &m) { m.mutable_sticker(); }, "Стикер"},
        {"text", [](v1::Message &m) { m.set_text("привет"); }, "привет"},
        {"forward", [](v1::Message &m) { m.set_forward_text("пересланное"); }, "пересланное"},
        {"photo", [](v1::Message &m) { m.set_photo_id("p"); }, "Фото"},
        {"voice", [](v1::Message &m) { m.mutable_media()->set_kind("voice"); }, "Голосовое сообщение"},
        {"round",
         [](v1::Message &m) {
             // The kind stays "video" here, and the round flag alone changes the wording from that
             // of the plain video case below.
             m.mutable_media()->set_kind("video");
             m.mutable_media()->set_round(true);
         },
         "Видеосообщение"},
        {"video", [](v1::Message &m) { m.mutable_media()->set_kind("video"); }, "Видео"},
        {"file", [](v1::Message &m) { m.mutable_media()->set_kind("file"); }, "Файл"},
        {"poll", [](v1::Message &m) { m.mutable_poll()->set_question("Когда?"); }, "Когда?"},
        {"nothing", [](v1::Message &) {}, ""},
    };
    for (const auto &c : cases) {
        v1::Message m;
        c.fill(m);
        EXPECT_EQ(s.preview_text(m), c.preview) << c.what;
    }
}

TEST(DemoState, LogAndChangedNumberTheirEntries) {
    auto s = small_world();
    // log returns the chat's new pts, which counts per chat: two entries for 201 give 1 and 2,
    // while the first entry for 999 gives 1 again.
    EXPECT_EQ(s.log(201, "message"), 1);
    EXPECT_EQ(s.find_conversation(201)->pts(), 1);
    EXPECT_EQ(s.log(201, "read"), 2);
    EXPECT_EQ(s.log(999, "x"), 1); // a chat without an entry gets its own log

    const auto m = text_message(1001, 201, 102, "hi");
    // A change that carries a message also writes a log entry. Two entries are there already, so
    // pts becomes 3, while seq is 1 because it counts changes over the whole state and not log
    // entries.
    const auto change = s.changed(std::nullopt, 201, &m);
    EXPECT_EQ(change.seq(), 1);
    EXPECT_EQ(change.pts(), 3);
    // The log names the entry "message", although the change itself goes out with neither an event
    // nor a kind.
    EXPECT_EQ(s.events.at(201).back().kind(), "message");
    EXPECT_FALSE(change.has_event());
    EXPECT_FALSE(change.has_kind());
    EXPECT_EQ(change.message_id(), 1001);

    // A named event without a message is only a hint: it takes the next seq, 2, but carries no
    // pts.
    const auto hint = s.changed("read", 201);
    EXPECT_EQ(hint.seq(), 2);
    EXPECT_EQ(hint.event(), "read");
    EXPECT_FALSE(hint.has_pts());
    EXPECT_FALSE(hint.has_kind());
}

TEST(DemoState, AppendMovesReadMarksAndRefreshesTheList) {
    auto s = small_world();
    auto own = text_message(1001, 201, 101, "моё");
    // append records the client's id for the message, so that it can be looked up later in
    // client_ids.
    own.set_client_message_id("c-1");
    s.append(own);
    // This reference is used up to the end of the test, so append and refresh must update the
    // entry in place and not rebuild the conversations vector.
    auto &c = *s.find_conversation(201);
    // An own message moves the read mark to itself and leaves nothing unread. The next one comes
    // from 102 and raises unread to 1.
    EXPECT_EQ(c.read_id(), 1001);
    EXPECT_EQ(c.unread(), 0);
    EXPECT_EQ(s.client_ids.at("c-1"), 1001);
    s.append(text_message(1002, 201, 102, "ответ"));
    EXPECT_EQ(c.unread(), 1);
    EXPECT_EQ(c.last_text(), "ответ");
    EXPECT_EQ(c.last_sender_id(), 102);
    EXPECT_FALSE(c.has_last_sender_name()); // dialogs show no sender name

    // A pinned message that was deleted keeps the count without a preview.
    s.pins[201] = {{1001, false}};
    s.refresh();
    EXPECT_EQ(c.pinned_count(), 1);
    EXPECT_EQ(c.pinned().text(), "моё");
    // Removes message 1001, the first one appended. Its pin stays in s.pins, so the count comes
    // from the pins and the preview from the messages.
    s.messages.erase(s.messages.begin());
    s.refresh();
    EXPECT_EQ(c.pinned_count(), 1);
    EXPECT_FALSE(c.has_pinned());
}

TEST(DemoState, GroupEntriesFollowTheAccountsRole) {
    auto s = small_world();
    v1::Conversation group;
    group.set_id(206);
    group.set_kind("group");
    s.conversations.push_back(group);
    state::GroupState g;
    g.members = {101, 102};
    g.owner = 101;
    // Only the number of requests matters here, so three default ones do.
    g.join_requests.resize(3);
    // The group is copied into the state. Later changes must go through s.groups, as changing g
    // would have no effect.
    s.groups[206] = g;
    s.refresh();
    EXPECT_EQ(s.find_conversation(206)->role(), "owner");
    EXPECT_EQ(s.find_conversation(206)->rights(), 255);
    EXPECT_EQ(s.find_conversation(206)->pending_requests(), 3);

    // Account 101 is still in members but no longer the owner, so its rights now come from
    // member_rights. The refresh must also clear the 3 pending requests it wrote before, not just
    // skip the field.
    s.groups[206].owner = 102;
    s.groups[206].member_rights = 7;
    s.refresh();
    EXPECT_EQ(s.find_conversation(206)->role(), "member");
    EXPECT_EQ(s.find_conversation(206)->rights(), 7);
    EXPECT_FALSE(s.find_conversation(206)->has_pending_requests());
}

TEST(DemoState, EnrichedFillsNamesPollsAndReplies) {
    auto s = small_world();
    // Chat 206 gets a group state but no entry in conversations, so append has to work without a
    // list entry to update.
    s.groups[206] = {};
    s.append(text_message(1001, 206, 102, "вопрос"));
    auto reply = text_message(1002, 206, 101, "ответ");
    reply.set_reply_to_id(1001);
    s.append(reply);
    auto seen = s.enriched(*s.find_message(1002));
    EXPECT_EQ(seen.reply_preview().id(), 1001);
    EXPECT_EQ(seen.reply_preview().sender_name(), "Rowan Tilbury");
    EXPECT_EQ(seen.reply_preview().text(), "вопрос");
    EXPECT_FALSE(seen.has_sender_name()); // the account's own message
    EXPECT_EQ(s.enriched(*s.find_message(1001)).sender_name(), "Rowan Tilbury");

    // With message 1001 gone the preview disappears too, which shows that enriched builds it from
    // the present messages and does not keep it in the stored reply.
    s.messages.erase(s.messages.begin());
    EXPECT_FALSE(s.enriched(*s.find_message(1002)).has_reply_preview());

    // The stored message holds just the poll's id. The question, options and votes are looked up
    // in s.polls when the message is enriched.
    auto poll_message = text_message(1003, 201, 102, "");
    poll_message.mutable_poll()->set_id(1);
    s.append(poll_message);
    state::PollState poll;
    poll.poll.set_id(1);
    poll.poll.set_question("Когда?");
    poll.poll.set_explanation("потому что");
    poll.poll.add_options()->set_text("утром");
    poll.poll.add_options()->set_text("вечером");
    // Votes map a voter to option indexes counted from 0, so 102 chose the second option. The
    // correct answer uses the same numbering.
    poll.votes = {{102, {1}}};
    poll.correct = 1;
    poll.creator = 101;
    s.polls[1] = poll;
    // Until the account votes, the results stay hidden: option 1 shows 0 voters although 102 has
    // voted for it, and the explanation is left out. Being the creator still lets the account
    // close the poll.
    auto before_vote = s.enriched(*s.find_message(1003)).poll();
    EXPECT_FALSE(before_vote.voted());
    EXPECT_FALSE(before_vote.results_visible());
    EXPECT_EQ(before_vote.options(1).voters(), 0);
    EXPECT_FALSE(before_vote.has_explanation());
    EXPECT_TRUE(before_vote.can_close());
    // The account's vote opens the results: with 102's earlier vote, option 1 and the total both
    // come to 2.
    s.polls[1].votes[101] = {1};
    auto after_vote = s.enriched(*s.find_message(1003)).poll();
    EXPECT_TRUE(after_vote.voted());
    EXPECT_EQ(after_vote.total_voters(), 2);
    EXPECT_EQ(after_vote.options(1).voters(), 2);
    EXPECT_TRUE(after_vote.options(1).chosen());
    EXPECT_TRUE(after_vote.options(1).correct());
    EXPECT_FALSE(after_vote.options(0).correct());
    EXPECT_EQ(after_vote.explanation(), "потому что");
}

TEST(DemoState, CommunityAuditAndRights) {
    // The account, 101, owns this community, so its feed section gets all rights, while the
    // category above it gets 0.
    auto owned = fixtures::community(
        402, "t", "a", std::nullopt, 101, 4,
        {fixtures::category(420, "c", 0), fixtures::section(421, "feed", "f", 0, 420)}, {}, 101);
    EXPECT_EQ(owned.space.sections(0).rights(), 0);
    EXPECT_EQ(owned.space.sections(1).rights(), fixtures::kAllRights);
    EXPECT_TRUE(owned.space.sections(1).comments());
    // Here 103 is the owner and the account a plain member, so rights depend on the section's
    // type: a feed gives a different set from a text section.
    auto joined = fixtures::community(
        401, "t", "a", "pub", 103, 4,
        {fixtures::section(411, "feed", "f", 0, 410), fixtures::section(413, "text", "g", 1, 410)}, {}, 101);
    EXPECT_EQ(joined.space.sections(0).rights(), fixtures::kFeedMemberRights);
    EXPECT_EQ(joined.space.sections(1).rights(), fixtures::kMemberRights);
    EXPECT_EQ(joined.space.everyone().id(), 401);
    EXPECT_EQ(joined.space.everyone().position(), 0);

    EXPECT_EQ(owned.log(101, 5, "roles").id(), 1);
    EXPECT_EQ(owned.log(101, 6, "automod", std::pair<std::string, std::string>{"k", "v"}).id(), 2);
    // The log holds two entries, so this adds one default entry at the end.
    owned.audit.resize(3);
    const auto fourth = owned.log(101, 7, "x");
    EXPECT_EQ(fourth.id(), 1); // the resized entries carry id 0: numbering follows the last one
    EXPECT_EQ(owned.audit.back().actor_name(), settings::kMyName);
    // The pair given to log ends up as a string field of the payload. The first entry was logged
    // without a pair, yet its payload field is set as well.
    EXPECT_EQ(owned.audit.at(1).payload().fields().at("k").string_value(), "v");
    EXPECT_TRUE(owned.audit.at(0).has_payload());
}

TEST(DemoState, BuildersLeaveTheirDefaults) {
    const auto c = fixtures::chat(201, 102, "R");
    EXPECT_EQ(c.peer_id(), "102");
    EXPECT_EQ(c.last_text(), "");
    EXPECT_FALSE(c.has_peer_online());
    EXPECT_FALSE(c.has_kind());

    state::State s;
    fixtures::call(s, 10, 201, 102, 5, true, "hangup", false);
    fixtures::call(s, 11, 201, 102, 5, false, "missed", true);
    EXPECT_FALSE(s.messages[0].service().call().has_duration());
    EXPECT_EQ(s.messages[1].service().call().duration(), 312u);
    EXPECT_EQ(s.messages[1].service().call().id(), "demo-record-11");
    EXPECT_EQ(s.messages[1].service().type(), "call");

    // The two letters take one UTF-16 unit each and the emoji a surrogate pair, so 1 + 2 + 1 = 4.
    EXPECT_EQ(state::utf16_length("a😀b"), 4);
    EXPECT_EQ(fixtures::entity("bold", "Да").offset(), 0);
    // The builder ends the process when the words can't be found. EXPECT_DEATH runs the call in a
    // child process and matches its error output, so the test itself goes on.
    EXPECT_DEATH(fixtures::entity("bold", "нет такого слова"), "the formatted words are in the text");
}

} // namespace
} // namespace wemb_demo::testing
