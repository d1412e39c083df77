// Polls of group chats: votes, closing, voter pages and results, on a small world and over a link.
#include "demo/fixtures/builders.hpp"
#include "demo/operations/outcome.hpp"
#include "demo/tests/util.hpp"

#include <set>

namespace wemb_demo::testing::ops_polls {
namespace {

using state::Id;

constexpr Id kGroup = 206;
// Frames name a poll by the message that carries it, while s.polls is keyed by the poll's own id.
// The two constants differ, so a mix-up of the two ids would show.
constexpr Id kPollMessage = 1001;
constexpr Id kPlainMessage = 1002;
constexpr Id kPollId = 1;

// The defaults describe an open, named, single-choice poll made by 101, who is also s.me in
// poll_world. Three options make 0 to 2 the valid indexes.
struct PollSetup {
    bool multiple = false;
    bool anonymous = false;
    bool closed = false;
    Id creator = 101;
    int options = 3;
};

// Builds the poll for the message as well as for its PollState, so both start out equal and share
// the id that links them. It sets no vote totals; those have to be worked out from the stored
// votes.
v1::Poll make_poll(Id id, const PollSetup &setup) {
    v1::Poll poll;
    poll.set_id(id);
    poll.set_question("Когда встречаемся?");
    poll.set_multiple(setup.multiple);
    poll.set_anonymous(setup.anonymous);
    poll.set_closed(setup.closed);
    for (int i = 0; i < setup.options; ++i)
        poll.add_options()->set_text("Вариант " + std::to_string(i));
    return poll;
}

// A group chat with one poll message (1001) and one plain message (1002).
state::State poll_world(const PollSetup &setup = {}) {
    state::State s;
    s.me = 101;
    s.clock = kClock;
    s.people[102] = fixtures::person(102, "Rowan Tilbury", "rowan");
    v1::Conversation group;
    group.set_id(kGroup);
    group.set_kind("group");
    group.set_name("Учёба");
    s.conversations.push_back(group);
    // The owner is 103, neither the current user nor 102, so no right seen in these tests can come
    // from owning the group.
    s.groups[kGroup].owner = 103;
    fixtures::say(s, kPollMessage, kGroup, setup.creator, "", kClock - 60);
    *s.messages.back().mutable_poll() = make_poll(kPollId, setup);
    fixtures::say(s, kPlainMessage, kGroup, 102, "просто текст", kClock - 30);
    // The poll lives in two places: in the message and here, where the votes and the creator are
    // kept. Several tests drop this part to see what happens when just the message is left.
    state::PollState state;
    state.poll = make_poll(kPollId, setup);
    state.creator = setup.creator;
    s.polls[kPollId] = state;
    s.last_message_id = kPlainMessage;
    return s;
}

// An empty option list is a valid request too: it takes the vote back.
v1::ClientFrame vote(Id message, std::vector<std::int32_t> options) {
    v1::ClientFrame f;
    f.mutable_vote_poll()->set_message_id(message);
    for (auto o : options)
        f.mutable_vote_poll()->add_options(o);
    return f;
}

v1::ClientFrame close_poll(Id message) {
    v1::ClientFrame f;
    f.mutable_close_poll()->set_message_id(message);
    return f;
}

// Always asks about kPollMessage. A cursor that is not given leaves the field unset, which means
// the first page.
v1::ClientFrame voters(std::int32_t option, std::optional<std::string> cursor = std::nullopt) {
    v1::ClientFrame f;
    f.mutable_poll_voters()->set_message_id(kPollMessage);
    f.mutable_poll_voters()->set_option(option);
    if (cursor)
        f.mutable_poll_voters()->set_cursor(*cursor);
    return f;
}

// Besides the error itself, it demands that nothing else comes out: no changes, calls, typing or
// effects. The ASSERT ends this helper but not the test that calls it.
void expect_error(const operations::Outcome &o, std::int32_t code, std::string_view text) {
    ASSERT_TRUE(o.response && o.response->has_error());
    EXPECT_EQ(o.response->error().code(), code);
    EXPECT_EQ(o.response->error().message(), text);
    EXPECT_TRUE(o.changes.empty() && o.calls.empty() && o.typing.empty() && o.effects.empty());
}

// Gives an empty set when the user has no entry, so it cannot tell a removed vote from an entry
// stored empty. The poll's state must exist, because at() throws otherwise.
std::set<std::int32_t> my_votes(const state::State &s) {
    const auto &votes = s.polls.at(kPollId).votes;
    auto it = votes.find(s.me);
    return it == votes.end() ? std::set<std::int32_t>{} : it->second;
}

TEST(DemoPolls, VoteStoresTheDistinctChoiceAndAnswersWithAPollChange) {
    struct Case {
        bool multiple;
        std::vector<std::int32_t> options;
        std::set<std::int32_t> stored;
    };
    // A single-choice poll given {2, 0} keeps {0}: the choice becomes an ordered set first, and
    // then its lowest index is taken, not the first one sent. A repeated index, {1, 1}, counts
    // once and is not refused.
    for (const auto &c : std::vector<Case>{
             {false, {2, 0}, {0}}, {true, {2, 0}, {0, 2}}, {true, {1, 1}, {1}}, {false, {2}, {2}}}) {
        SCOPED_TRACE(::testing::PrintToString(c.options) + (c.multiple ? " multiple" : " single"));
        auto s = poll_world({.multiple = c.multiple});
        // Read before the vote, because handling it moves the counter on; the change must carry
        // the very next number.
        const auto seq = s.seq;
        auto o = operations::handle(s, vote(kPollMessage, c.options));
        EXPECT_EQ(my_votes(s), c.stored);
        ASSERT_TRUE(o.response && o.response->has_vote_poll());
        const auto &poll = o.response->vote_poll().message().poll();
        EXPECT_TRUE(poll.voted());
        EXPECT_EQ(poll.total_voters(), 1);
        // Goes through all options, so a mark on an option that was not chosen fails the test just
        // like a missing one.
        for (int i = 0; i < poll.options_size(); ++i)
            EXPECT_EQ(poll.options(i).chosen(), c.stored.contains(i)) << i;

        ASSERT_EQ(o.changes.size(), 1u);
        const auto &change = o.changes[0];
        EXPECT_EQ(change.event(), "poll");
        EXPECT_EQ(change.conversation_id(), kGroup);
        EXPECT_EQ(change.message_id(), kPollMessage);
        EXPECT_EQ(change.seq(), static_cast<std::int64_t>(seq + 1));
        EXPECT_TRUE(change.message().poll().voted());
    }
}

TEST(DemoPolls, AnEmptyVoteTakesTheVoteBackAndStillPushes) {
    auto s = poll_world();
    // Two voters, to show that the withdrawal removes the entry of the current user and leaves
    // that of 102 alone.
    s.polls.at(kPollId).votes[s.me] = {1};
    s.polls.at(kPollId).votes[102] = {0};
    auto o = operations::handle(s, vote(kPollMessage, {}));
    // Asks for the key itself: an entry kept with an empty set would still be found here, though
    // my_votes would return the same for both.
    EXPECT_FALSE(s.polls.at(kPollId).votes.contains(s.me));
    EXPECT_TRUE(s.polls.at(kPollId).votes.contains(102));
    ASSERT_TRUE(o.response && o.response->has_vote_poll());
    EXPECT_FALSE(o.response->vote_poll().message().poll().voted());
    // Other clients have to learn of the lower count, so the withdrawal is pushed like a vote.
    ASSERT_EQ(o.changes.size(), 1u);
    EXPECT_EQ(o.changes[0].event(), "poll");
}

TEST(DemoPolls, VoteRefusalsChangeNothing) {
    struct Case {
        const char *name;
        PollSetup setup;
        Id message;
        std::vector<std::int32_t> options;
        bool drop_state;
        std::int32_t code;
        std::string_view text;
    };
    // In a poll of three options index 3 is the first one out of range, and the valid 0 beside it
    // does not save the vote: it is refused as a whole.
    const std::vector<Case> cases = {
        {"index equal to the count", {}, kPollMessage, {0, 3}, false, 400, "Выберите варианты ответа."},
        {"negative index", {}, kPollMessage, {-1}, false, 400, "Выберите варианты ответа."},
        {"closed poll", {.closed = true}, kPollMessage, {0}, false, 400, "Опрос уже завершён."},
        {"unknown message", {}, 5555, {0}, false, 404, "Опрос недоступен."},
        {"message without a poll", {}, kPlainMessage, {0}, false, 404, "Опрос недоступен."},
        // Without its state a poll has no options, so any index is out of range first.
        {"poll without state, an index", {}, kPollMessage, {0}, true, 400, "Выберите варианты ответа."},
        {"poll without state, no index", {}, kPollMessage, {}, true, 404, "Опрос недоступен."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = poll_world(c.setup);
        // The user already has a vote for option 1 where the state is kept. A refusal that cleared
        // or replaced the vote before failing would therefore be noticed.
        if (c.drop_state)
            s.polls.clear();
        else
            s.polls.at(kPollId).votes[s.me] = {1};
        const auto seq = s.seq;
        expect_error(operations::handle(s, vote(c.message, c.options)), c.code, c.text);
        // An unchanged counter means that no change number was used up by the refused request.
        EXPECT_EQ(s.seq, seq);
        // Skipped without the poll's state, since my_votes would throw there.
        if (!c.drop_state) {
            EXPECT_EQ(my_votes(s), std::set<std::int32_t>{1});
        }
    }
}

TEST(DemoPolls, OnlyTheAuthorClosesAndClosingTwiceAnswersBothTimes) {
    {
        // The poll belongs to 102 while the request comes from 101, so it is refused and the
        // stored poll stays open.
        auto s = poll_world({.creator = 102});
        expect_error(operations::handle(s, close_poll(kPollMessage)), 403,
                     "Завершить опрос может только его автор.");
        EXPECT_FALSE(s.polls.at(kPollId).poll.closed());
    }
    auto s = poll_world();
    // The same state goes through both rounds, so the second one closes a poll that is already
    // closed. It gets the same answer and pushes a change again, which makes a repeated request
    // harmless.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto o = operations::handle(s, close_poll(kPollMessage));
        ASSERT_TRUE(o.response && o.response->has_close_poll());
        const auto &poll = o.response->close_poll().message().poll();
        EXPECT_TRUE(poll.closed());
        EXPECT_TRUE(poll.results_visible());
        // False even for the author, because there is nothing left to close.
        EXPECT_FALSE(poll.can_close());
        ASSERT_EQ(o.changes.size(), 1u);
        EXPECT_EQ(o.changes[0].event(), "poll");
    }
    EXPECT_TRUE(s.polls.at(kPollId).poll.closed());
    expect_error(operations::handle(s, close_poll(kPlainMessage)), 404, "Опрос недоступен.");
}

TEST(DemoPolls, VotersComeInPagesOfFifty) {
    auto s = poll_world();
    auto &votes = s.polls.at(kPollId).votes;
    // 51 voters of option 1 (102 among them, known to the world), and some of option 0 only.
    for (Id voter = 102; voter < 102 + 51; ++voter)
        votes[voter] = {1, 2};
    // Neither 500 nor 501 chose option 1, so they must be missing from its pages; the last
    // request, for option 0, finds exactly these two.
    votes[500] = {0};
    votes[501] = {0, 2};

    auto first = operations::handle(s, voters(1));
    ASSERT_TRUE(first.response && first.response->has_poll_voters());
    const auto &page = first.response->poll_voters();
    ASSERT_EQ(page.users_size(), 50);
    // The voters of option 1 are 102 to 152. The first page shows fifty of them, 102 to 151, and
    // its cursor is the last id shown.
    EXPECT_EQ(page.count(), 51);
    EXPECT_EQ(page.users(0).id(), 102);
    EXPECT_EQ(page.users(0).name(), "Rowan Tilbury");
    EXPECT_EQ(page.users(0).username(), "rowan");
    EXPECT_EQ(page.users(1).id(), 103);
    // 103 is not among the known people, so a general name stands in and the username stays unset,
    // not empty.
    EXPECT_EQ(page.users(1).name(), "Пользователь");
    EXPECT_FALSE(page.users(1).has_username());
    ASSERT_TRUE(page.has_next_cursor());
    EXPECT_EQ(page.next_cursor(), "151");
    EXPECT_TRUE(first.changes.empty());

    auto second = operations::handle(s, voters(1, page.next_cursor()));
    const auto &rest = second.response->poll_voters();
    ASSERT_EQ(rest.users_size(), 1);
    EXPECT_EQ(rest.users(0).id(), 152);
    // The count covers the voters from the cursor on: 51 on the first page, 1 here. It is not the
    // option's total on each page.
    EXPECT_EQ(rest.count(), 1);
    EXPECT_FALSE(rest.has_next_cursor());

    // A cursor that is not a number starts from the beginning.
    auto again = operations::handle(s, voters(0, "abc"));
    const auto &zero = again.response->poll_voters();
    ASSERT_EQ(zero.users_size(), 2);
    EXPECT_EQ(zero.users(0).id(), 500);
    EXPECT_EQ(zero.count(), 2);
}

TEST(DemoPolls, VotersOfAnAnonymousPollAreRefused) {
    auto s = poll_world({.anonymous = true});
    // With a vote stored, the refusal cannot come from an empty list.
    s.polls.at(kPollId).votes[102] = {0};
    expect_error(operations::handle(s, voters(0)), 403, "Это анонимный опрос.");
    // The message still carries its copy of the poll, marked anonymous, yet the answer turns into
    // 404. The state is thus needed before anonymity is considered.
    s.polls.clear();
    expect_error(operations::handle(s, voters(0)), 404, "Опрос недоступен.");
}

TEST(DemoPolls, ResultsListTheAskedPollMessagesOfTheChatInWorldOrder) {
    auto s = poll_world();
    // A second poll in the same chat and one in another chat.
    fixtures::say(s, 1003, kGroup, 101, "", kClock);
    *s.messages.back().mutable_poll() = make_poll(2, {});
    fixtures::say(s, 1004, 207, 101, "", kClock);
    *s.messages.back().mutable_poll() = make_poll(3, {});
    // The copy in the message holds no totals, so the total of 1 expected below can come only from
    // this stored vote.
    s.polls.at(kPollId).votes[102] = {2};

    v1::ClientFrame f;
    f.mutable_poll_results()->set_conversation_id(kGroup);
    // The ids are asked out of order and mixed with a poll of chat 207, a message without a poll
    // and an unknown id. Those three are left out silently, and the two that remain come back in
    // stored order, 1001 before 1003.
    for (Id id : {Id{1003}, Id{1004}, kPlainMessage, Id{9999}, kPollMessage})
        f.mutable_poll_results()->add_message_ids(id);
    auto o = operations::handle(s, f);
    ASSERT_TRUE(o.response && o.response->has_poll_results());
    const auto &r = o.response->poll_results();
    ASSERT_EQ(r.messages_size(), 2);
    EXPECT_EQ(r.messages(0).id(), kPollMessage);
    EXPECT_EQ(r.messages(0).poll().total_voters(), 1); // enriched
    // This poll has no entry in s.polls and is listed all the same, so results do not require a
    // stored state.
    EXPECT_EQ(r.messages(1).id(), 1003);
    EXPECT_FALSE(r.has_next_cursor());
    EXPECT_TRUE(o.changes.empty());
}

TEST(DemoPolls, AVoteOverTheLinkIsAnsweredThenPushed) {
    wemb_runtime::Runtime rt("demo-test", 2);
    DemoServer server(quiet_options());
    // The poll is added before the link is opened, and in both places. Without the PollState the
    // vote for option 1 would be refused as out of range.
    run(rt, server.with_state([](state::State &s) {
        fixtures::say(s, 5001, kGroup, s.me, "", kClock);
        *s.messages.back().mutable_poll() = make_poll(77, {});
        state::PollState poll;
        poll.poll = make_poll(77, {});
        poll.creator = s.me;
        s.polls[77] = poll;
    }));
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    auto request = vote(5001, {1});
    // The response has to repeat this id, whereas the change that follows is a separate frame
    // without an answer in it.
    request.set_id(12);
    link->sender.send(frame_bytes(request));

    auto answer = run(rt, next_frame(*link));
    ASSERT_TRUE(answer && answer->has_response());
    EXPECT_EQ(answer->response().id(), 12u);
    ASSERT_TRUE(answer->response().has_vote_poll());
    EXPECT_TRUE(answer->response().vote_poll().message().poll().options(1).chosen());
    // The order matters: the first frame is the answer and the second the pushed change. The
    // voter's own link receives the push too.
    auto pushed = run(rt, next_frame(*link));
    ASSERT_TRUE(pushed && pushed->has_changed());
    EXPECT_EQ(pushed->changed().event(), "poll");
    EXPECT_EQ(pushed->changed().conversation_id(), kGroup);
    EXPECT_EQ(pushed->changed().message_id(), 5001);
}

} // namespace
} // namespace wemb_demo::testing::ops_polls
