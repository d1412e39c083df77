// Every store operation once, through the real chat core and the demo server: each row runs one
// operation and checks either the change it made in the demo world or the refusal text the user sees.
// The rows share one account and run in order, so a later row may lean on an earlier one.
#include "demo/assets.hpp"
#include "demo/settings.hpp"
#include "model/tests/store_demo_support.hpp"

#include <functional>

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::DemoStore;
using testing::until;
using testing::wait;
using testing::with_world;
using World = wemb_demo::state::State;

// The ids here and the bare message ids in the rows (903, 863, 864, 837, 843, 845) must exist in
// the demo world. The rows change these places and mostly do not restore them, so a new row has to
// allow for what the rows above it did.
constexpr std::int64_t kGroup = 206;   // the account is an admin with every right, 103 owns it
constexpr std::int64_t kDirect = 205;  // with person 106
constexpr std::int64_t kCircle = 402;  // the community the account owns
constexpr std::int64_t kGeneral = 421; // its text channel
constexpr std::int64_t kLounge = 424;  // and its voice channels
constexpr std::int64_t kGame = 425;

// The success of an operation that yields a result, or a failed expectation with its text.
template <class T> std::optional<T> ok(const Answer<Result<T>> &answer) {
    // Two layers are unwrapped here: wait yields nothing if no answer came in time, and the answer
    // itself holds either the value or the refusal text. Each failure is reported differently, so
    // a timeout is not mistaken for a refusal.
    auto got = wait(answer);
    if (!got) {
        // ASSERT_ macros return void, so they cannot be used in a function that returns a value.
        // ADD_FAILURE records the failure and the empty optional tells the row to stop, which is
        // why callers put an ASSERT_ around the result.
        ADD_FAILURE() << "no answer";
        return std::nullopt;
    }
    if (!*got) {
        ADD_FAILURE() << "refused: " << got->error().toStdString();
        return std::nullopt;
    }
    if constexpr (std::is_void_v<T>)
        return std::nullopt;
    else
        return std::move(**got);
}
// The counterpart of ok for operations that answer with a bare acknowledgement. For sends it
// proves only that the outbox took the message, so the rows check the demo world as well.
bool done(const Answer<Ack> &answer) {
    auto got = wait(answer);
    if (!got)
        return ADD_FAILURE() << "no answer", false;
    if (!*got)
        return ADD_FAILURE() << "refused: " << got->error().toStdString(), false;
    return true;
}
// Passes only when an answer arrives, it is a refusal, and its text matches exactly. The ASSERT_
// macros leave this helper alone, not the row that called it, so a row goes on after a failed
// refused.
template <class T> void refused(const Answer<Result<T>> &answer, const QString &text) {
    auto got = wait(answer);
    ASSERT_TRUE(got) << "no answer";
    ASSERT_FALSE(*got) << "accepted";
    // Both sides are compared as UTF-8 std::string, so that a mismatch prints readable text.
    EXPECT_EQ(got->error().toStdString(), text.toStdString());
}
// The plain overload for acknowledgements; where both signatures fit equally well, C++ prefers it
// to the template above.
void refused(const Answer<Ack> &answer, const QString &text) {
    auto got = wait(answer);
    ASSERT_TRUE(got) << "no answer";
    ASSERT_FALSE(*got) << "accepted";
    EXPECT_EQ(got->error().toStdString(), text.toStdString());
}

// Reads the demo world on its own executor.
template <class T> T world(Store &s, std::function<T(World &)> read) {
    // The result is carried out by value through a captured reference, so T needs a default value
    // and should own its data. A pointer into the world would be used off the world's executor
    // once this returns.
    T out{};
    with_world(s, [&](World &w) { out = read(w); });
    return out;
}
// Polls until the predicate is true or 10 s have passed, then returns false. The predicate may run
// many times, so it must be repeatable; several rows use it to store an id they find, which is
// harmless when repeated.
bool world_holds(Store &s, std::function<bool(World &)> holds) {
    return until([&] { return world<bool>(s, holds); }, 10s);
}

// Picks the highest message id in the chat, whatever the order of w.messages and whoever the
// sender is, or null if the chat has no message. The pointer leads into the world, so use it only
// inside the callback that received w.
const v1::Message *last_in(World &w, std::int64_t chat) {
    const v1::Message *found = nullptr;
    for (const auto &m : w.messages)
        if (m.conversation_id() == chat && (!found || m.id() > found->id()))
            found = &m;
    return found;
}

// One table entry: name labels the failures of the row, run does the work and its own checks.
struct Row {
    const char *name;
    std::function<void(Store &)> run;
};

// The table is built first and run afterwards, on one store. A failed ASSERT_ inside a row returns
// from that row's lambda only, so the remaining rows still run, and a row that leans on a skipped
// result then works with the zero or empty starting value.
TEST(StoreOpsEvery, EachOperationOnceOverTheDemo) {
    // Quick answers: the rows wait on each other, not on the demo's pauses.
    DemoStore demo(10s, 10ms);
    Store &s = *demo.store;
    // Rows address chats straight away, so none may start before the store is ready and has its
    // chat list. A failure here ends the whole test.
    ASSERT_TRUE(until([&] { return s.ready && !s.lists.chats.empty(); }));

    // Ids found by earlier rows.
    std::int64_t poll_message = 0;
    // Written by the row that schedules a message, read by the two rows after it.
    std::int64_t scheduled = 0;
    std::int64_t invite = 0;
    std::int64_t folder = 0;
    std::int64_t made_space = 0;
    std::string call;

    // The lambdas capture the ids above by reference, which is how one row hands a result to the
    // next; those variables must outlive the table. The parameter s hides the outer s, and both
    // are the same store.
    const std::vector<Row> rows = {
        // --- Messages -------------------------------------------------------------------------
        {"forward",
         [&](Store &s) {
             ASSERT_TRUE(done(s.forward(kGroup, {903})));
             // The acknowledgement does not show that the message arrived, so the world is polled.
             // A forwarded message carries the source's words in forward_text, here the text of
             // message 903.
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *m = last_in(w, kGroup);
                 return m && m->forward_text() == "Давай встретимся в библиотеке?";
             }));
         }},
        {"send_sticker_of",
         [&](Store &s) {
             ASSERT_TRUE(done(s.send_sticker_of(kDirect, "brask", "hooray", std::nullopt)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *m = last_in(w, kDirect);
                 return m && m->has_sticker() && m->sticker().name() == "hooray";
             }));
         }},
        {"send_app",
         [&](Store &s) {
             const std::string app(wemb_demo::settings::kAppId);
             ASSERT_TRUE(done(s.send_app(kDirect, app, std::nullopt)));
             EXPECT_TRUE(world_holds(s, [&](World &w) {
                 const auto *m = last_in(w, kDirect);
                 return m && m->has_app() && m->app().id() == app;
             }));
             // A send is taken into the outbox at once; the server's refusal marks its entry, which can be
             // sent again (refused again) and taken back.
             ASSERT_TRUE(done(s.send_app(kDirect, "no-such-app", std::nullopt)));
             // Searches the queue afresh on each call. The entry pointer must not be kept across a
             // wait, because the queue changes while the store works.
             auto failed = [&]() -> const Queued * {
                 for (const auto &entry : s.lists.queue)
                     if (entry.conversation_id == kDirect && entry.failed)
                         return &entry;
                 return nullptr;
             };
             ASSERT_TRUE(until([&] { return failed() != nullptr; }));
             EXPECT_EQ(failed()->error.value_or(QString()).toStdString(), "Приложение не открывается.");
             // The key is copied out, since the entry it came from may be replaced when the
             // message is sent again.
             const auto key = failed()->key;
             s.send_again(key);
             // The failed mark has to be seen going away before it is awaited again; otherwise the
             // first refusal would satisfy the second wait and the resend would go untested.
             ASSERT_TRUE(until([&] { return failed() == nullptr; }));
             ASSERT_TRUE(until([&] { return failed() != nullptr; }));
             s.take_back(key);
             // The whole queue must be empty, not just this entry, so this also shows that the
             // sends of the rows above have left the outbox.
             EXPECT_TRUE(until([&] { return s.lists.queue.empty(); }));
         }},
        {"send_poll",
         [&](Store &s) {
             v1::PollInput poll;
             poll.set_question("Когда собираемся?");
             poll.add_options("В пятницу");
             poll.add_options("В субботу");
             poll.set_public_voters(true);
             ASSERT_TRUE(done(s.send_poll(kGroup, poll)));
             // The predicate also stores the new message's id for the next row, since the
             // acknowledgement carries none. Hence ASSERT_: without that id the vote would have no
             // target.
             ASSERT_TRUE(world_holds(s, [&](World &w) {
                 const auto *m = last_in(w, kGroup);
                 if (!m || !m->has_poll())
                     return false;
                 poll_message = m->id();
                 return true;
             }));
         }},
        {"poll vote and poll_voters",
         [&](Store &s) {
             v1::ClientFrame vote;
             vote.mutable_vote_poll()->set_message_id(poll_message);
             // Option number 1 is used three times and must stay the same: in this vote, in the
             // set stored in the world, and in the question put to poll_voters.
             vote.mutable_vote_poll()->add_options(1);
             // No answer is taken from perform, so the vote shows only in the world.
             s.perform(vote, QStringLiteral("Не удалось проголосовать"));
             ASSERT_TRUE(world_holds(s, [&](World &w) {
                 // Stops at the first poll that holds a vote by the account, which works while
                 // this is the only poll it has voted in. The contains check comes first because
                 // operator[] on a map would insert an empty vote.
                 for (auto &[id, poll] : w.polls)
                     if (poll.votes.contains(w.me))
                         return poll.votes[w.me] == std::set<std::int32_t>{1};
                 return false;
             }));
             // The call itself can yield nothing, so it is checked before its answer is awaited.
             auto asked = s.poll_voters(poll_message, 1, std::nullopt);
             ASSERT_TRUE(asked);
             auto voters = wait(*asked);
             ASSERT_TRUE(voters && *voters);
             // One vote was cast, so one person is expected; 101 is therefore the account's own
             // id.
             ASSERT_EQ((*voters)->people.size(), 1u);
             EXPECT_EQ((*voters)->people.front().first, 101);
         }},
        {"schedule and scheduled_messages",
         [&](Store &s) {
             Words words;
             words.text = "Не забудьте методички";
             // 86400 seconds is one day, which keeps the message waiting for the whole test so
             // that only the later rows can send or drop it.
             const auto at = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() + 86400);
             ASSERT_TRUE(done(s.schedule(kDirect, words, at)));
             auto list = ok(s.scheduled_messages(kDirect));
             ASSERT_TRUE(list);
             // Exactly one entry is expected, so no row above may leave a scheduled message in
             // this chat.
             ASSERT_EQ(list->size(), 1u);
             EXPECT_EQ(list->front().text(), "Не забудьте методички");
             scheduled = list->front().id();
         }},
        {"reschedule",
         [&](Store &s) {
             // Two days ahead, 172800 s, against one day in the row above. The times must differ,
             // or the check below would pass without any change.
             const auto at = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() + 2 * 86400);
             ASSERT_TRUE(done(s.reschedule(kDirect, scheduled, at)));
             EXPECT_TRUE(world_holds(s, [&](World &w) {
                 // One entry with the new time shows that the message was moved and not scheduled
                 // a second time.
                 return w.scheduled.size() == 1 && w.scheduled.front().send_at() == at;
             }));
         }},
        {"scheduled_now_or_never",
         [&](Store &s) {
             // The last argument chooses: true sends the message now, false further down drops it.
             // After true the message has left the schedule and is the newest in the chat.
             ASSERT_TRUE(done(s.scheduled_now_or_never(kDirect, scheduled, true)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *m = last_in(w, kDirect);
                 return w.scheduled.empty() && m && m->text() == "Не забудьте методички";
             }));
             Words later;
             later.text = "Передумал";
             const auto at = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() + 86400);
             ASSERT_TRUE(done(s.schedule(kDirect, later, at)));
             // The first id was used up by sending, so the second message's id is read anew.
             auto list = ok(s.scheduled_messages(kDirect));
             ASSERT_TRUE(list && list->size() == 1);
             ASSERT_TRUE(done(s.scheduled_now_or_never(kDirect, list->front().id(), false)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.scheduled.empty(); }));
         }},
        {"readers",
         [&](Store &s) {
             auto got = wait(s.readers(863));
             ASSERT_TRUE(got);
             // Only success is checked; the list of readers may have any content.
             EXPECT_TRUE(got->has_value());
         }},
        {"complain",
         [&](Store &s) {
             bool told = false;
             // Connected before the complaint is made, so the signal cannot be missed. Any done
             // signal sets the flag.
             auto c = QObject::connect(&s, &Store::done, [&](const QString &) { told = true; });
             s.complain(861, kGroup, "spam");
             EXPECT_TRUE(until([&] { return told; }, 10s));
             // The lambda refers to the local variable told, so it must be disconnected before the
             // row returns. That is also why the line above uses EXPECT_, which goes on after a
             // failure, and not ASSERT_, which would leave the connection behind.
             QObject::disconnect(c);
         }},
        {"save_draft",
         [&](Store &s) {
             s.save_draft(kDirect, QStringLiteral("Черновик к пятнице"));
             // save_draft gives no answer here, so the draft is looked for in the conversation the
             // world holds.
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *c = w.find_conversation(kDirect);
                 return c && c->draft() == "Черновик к пятнице";
             }));
         }},
        {"mark_listened",
         [&](Store &s) {
             // mark_listened takes a message from the loaded history, so the chat is opened first.
             // The wait asks for both the right chat and message 837, since the list could still
             // belong to another chat.
             s.open(kDirect);
             ASSERT_TRUE(until([&] {
                 return s.lists.history_chat == kDirect &&
                        std::any_of(s.lists.messages.begin(), s.lists.messages.end(),
                                    [](const Message &m) { return m.id == 837; });
             }));
             // Found again after the wait and used at once: an iterator kept from inside the wait
             // could be stale once the list is replaced.
             const auto it = std::find_if(s.lists.messages.begin(), s.lists.messages.end(),
                                          [](const Message &m) { return m.id == 837; });
             ASSERT_NE(it, s.lists.messages.end());
             s.mark_listened(*it);
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *m = w.find_message(837);
                 return m && m->listened();
             }));
         }},

        // --- Stickers -------------------------------------------------------------------------
        {"sticker_set",
         [&](Store &s) {
             auto set = ok(s.sticker_set(std::string(wemb_demo::stickers::kMadeSet)));
             ASSERT_TRUE(set);
             EXPECT_GT(set->stickers_size(), 0);
             // An unknown set must come back as the refusal text the user reads, not as an empty
             // set.
             refused(s.sticker_set("no-such-set"), QStringLiteral("Набор не найден."));
         }},
        {"keep_sticker_set and my_sticker_sets",
         [&](Store &s) {
             const std::string set(wemb_demo::stickers::kMadeSet);
             auto kept = [&](World &w) {
                 return std::find(w.sticker_library.begin(), w.sticker_library.end(), set) !=
                        w.sticker_library.end();
             };
             // Dropped first and kept second, so the second check cannot pass on the starting
             // state. The row ends with the set in the library.
             ASSERT_TRUE(done(s.keep_sticker_set(set, false)));
             EXPECT_TRUE(world_holds(s, [&](World &w) { return !kept(w); }));
             ASSERT_TRUE(done(s.keep_sticker_set(set, true)));
             EXPECT_TRUE(world_holds(s, kept));
             auto mine = wait(s.my_sticker_sets());
             ASSERT_TRUE(mine && *mine);
         }},
        {"favorite_sticker and load_sticker_library",
         [&](Store &s) {
             s.load_sticker_library();
             // The flag reads the other way round from what one might expect: false adds the
             // sticker to the favourites and true takes it away, as the two world checks show.
             s.favorite_sticker("3", false);
             EXPECT_TRUE(world_holds(s, [](World &w) { return !w.sticker_favorites.empty(); }));
             // The world and the store's own list are checked separately, since the store could
             // miss a change that the server made.
             EXPECT_TRUE(until([&] { return !s.favorite_stickers.empty(); }));
             s.favorite_sticker("3", true);
             // Empty means all favourites are gone, so the account must have had none before this
             // row.
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.sticker_favorites.empty(); }));
         }},
        {"make_sticker",
         [&](Store &s) {
             // The demo's media service takes no sticker uploads.
             refused(s.make_sticker(NewSet{QStringLiteral("Мои")}, std::string("not a png"),
                                    {QStringLiteral("🙂")}),
                     QStringLiteral("Не удалось загрузить стикер"));
         }},

        // --- Groups ---------------------------------------------------------------------------
        {"group_info",
         [&](Store &s) {
             auto info = ok(s.group_info(kGroup));
             ASSERT_TRUE(info);
             // This text is the one edit_group replaces further down, so this row must stay above
             // it.
             EXPECT_EQ(info->about(), "Группа для учёбы");
         }},
        {"group_member",
         [&](Store &s) {
             auto member = ok(s.group_member(kGroup, 103));
             // Two checks: ok may have failed, and a successful answer may still hold no member.
             ASSERT_TRUE(member && *member);
             EXPECT_EQ((*member)->id(), 103);
         }},
        {"edit_group",
         [&](Store &s) {
             // Both title arguments are equal, so the title does not change. The about pair is
             // given as new text, then old text: the last argument is what group_info read above,
             // and the world must end with the one before it.
             ASSERT_TRUE(
                 done(s.edit_group(kGroup, QStringLiteral("Группа 01-25"), QStringLiteral("Группа 01-25"),
                                   QStringLiteral("Учёба и сессия"), QStringLiteral("Группа для учёбы"))));
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.groups[kGroup].about == "Учёба и сессия"; }));
         }},
        {"set_group_rules",
         [&](Store &s) {
             // The two values are seen again in the world: 3 as member_rights and false as
             // history_visible.
             ASSERT_TRUE(done(s.set_group_rules(kGroup, 3, false)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 return w.groups[kGroup].member_rights == 3 && !w.groups[kGroup].history_visible;
             }));
         }},
        {"set_slow_mode",
         [&](Store &s) {
             ASSERT_TRUE(done(s.set_slow_mode(kGroup, 30)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *c = w.find_conversation(kGroup);
                 return c && c->slow_mode() == 30;
             }));
         }},
        {"set_auto_delete",
         [&](Store &s) {
             ASSERT_TRUE(done(s.set_auto_delete(kGroup, 86400)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *c = w.find_conversation(kGroup);
                 return c && c->auto_delete() == 86400;
             }));
         }},
        {"set_group_role",
         [&](Store &s) {
             // The promotion is checked before it is undone, so the second check shows a real
             // change. Person 102 ends as a plain member again.
             ASSERT_TRUE(done(s.set_group_role(kGroup, 102, "admin", 1)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.groups[kGroup].admins.contains(102); }));
             ASSERT_TRUE(done(s.set_group_role(kGroup, 102, "member", std::nullopt)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return !w.groups[kGroup].admins.contains(102); }));
         }},
        {"restrict and group_restricted",
         [&](Store &s) {
             ASSERT_TRUE(done(s.restrict(kGroup, 104, 1, std::nullopt)));
             auto list = ok(s.group_restricted(kGroup));
             ASSERT_TRUE(list);
             // Exactly one restricted person is expected, so a row that restricts someone else in
             // this group cannot be placed above this one unless it lifts the restriction.
             ASSERT_EQ(list->size(), 1u);
             EXPECT_EQ(list->front().id(), 104);
         }},
        {"moderate",
         [&](Store &s) {
             // The answer is a count of deleted messages. Only a lower bound of 1 is checked, and
             // the world then shows that message 864 itself is gone.
             auto deleted = ok(s.moderate(kGroup, 106, 864, true, Restriction{0}, std::nullopt, false));
             ASSERT_TRUE(deleted);
             EXPECT_GE(*deleted, 1);
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.find_message(864) == nullptr; }));
         }},
        {"remove_from_group with a ban, group_banned and unban",
         [&](Store &s) {
             // The last argument adds the ban: with true, person 106 is also put on the banned
             // list, which must then hold that one entry.
             ASSERT_TRUE(done(s.remove_from_group(kGroup, 106, true)));
             auto banned = ok(s.group_banned(kGroup));
             ASSERT_TRUE(banned);
             ASSERT_EQ(banned->size(), 1u);
             EXPECT_EQ(banned->front().id(), 106);
             ASSERT_TRUE(done(s.unban(kGroup, 106)));
             // Only the ban is checked; whether 106 is a member again is not.
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.groups[kGroup].banned.empty(); }));
         }},
        {"start_members and ask_members",
         [&](Store &s) {
             s.start_members(kGroup, true);
             // The second request follows without waiting for the first. The row checks the state
             // both leave: loading has ended and the list has people in it.
             s.ask_members(kGroup, QStringLiteral(""), false);
             EXPECT_TRUE(until([&] { return s.members && !s.members->loading && !s.members->list.empty(); }));
         }},
        {"app_members",
         [&](Store &s) {
             auto page = ok(s.app_members(kGroup, std::nullopt, false));
             ASSERT_TRUE(page);
             EXPECT_FALSE(page->first.empty());
         }},

        // --- Invites and join requests ----------------------------------------------------------
        {"primary_invite",
         [&](Store &s) {
             auto link = ok(s.primary_invite(kGroup));
             ASSERT_TRUE(link);
         }},
        {"save_invite and invite_links",
         [&](Store &s) {
             // The empty second argument means there is no existing link to change, so a new one
             // is made. The 5 is the usage limit, read back below.
             ASSERT_TRUE(done(s.save_invite(kGroup, std::nullopt, QStringLiteral("Для старост"), std::nullopt,
                                            5, false, *request_hex())));
             auto links = ok(s.invite_links(kGroup, false));
             ASSERT_TRUE(links);
             // The acknowledgement carries no id, so the new link is found by its title, which
             // must be unique in this group. Its id serves the next two rows.
             auto it = std::find_if(links->begin(), links->end(),
                                    [](const v1::InviteLink &l) { return l.title() == "Для старост"; });
             ASSERT_NE(it, links->end());
             EXPECT_EQ(it->usage_limit(), 5);
             invite = it->id();
         }},
        {"invite_joined",
         [&](Store &s) {
             auto people = ok(s.invite_joined(invite));
             ASSERT_TRUE(people);
             // Nobody has used the new link, so the list is empty but the answer must still be a
             // success.
             EXPECT_TRUE(people->empty());
         }},
        {"invite_action",
         [&](Store &s) {
             ASSERT_TRUE(done(s.invite_action(kGroup, invite, "revoke")));
             // The second argument selects the revoked links; the row that made the link asked
             // with false. The revoked link must appear in this list.
             auto revoked = ok(s.invite_links(kGroup, true));
             ASSERT_TRUE(revoked);
             EXPECT_TRUE(std::any_of(revoked->begin(), revoked->end(),
                                     [&](const v1::InviteLink &l) { return l.id() == invite; }));
         }},
        {"join_requests and decide_requests",
         [&](Store &s) {
             auto waiting = ok(s.join_requests(kGroup));
             ASSERT_TRUE(waiting);
             // The demo group starts with two requests. Deciding on 107 alone leaves 2 - 1 = 1,
             // and 107 must have become a member.
             ASSERT_EQ(waiting->size(), 2u);
             auto decided = ok(s.decide_requests(kGroup, {107}, false, true));
             ASSERT_TRUE(decided);
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto &g = w.groups[kGroup];
                 return std::find(g.members.begin(), g.members.end(), 107) != g.members.end() &&
                        g.join_requests.size() == 1;
             }));
         }},
        {"cancel_join_request",
         [&](Store &s) {
             // The account has asked to join nothing: the demo's answer is its refusal or nothing.
             auto got = wait(s.cancel_join_request(kGroup));
             ASSERT_TRUE(got);
         }},
        {"leave_group",
         [&](Store &s) {
             const auto request = request_hex();
             // A group of its own is made for leaving, so kGroup stays usable for other rows.
             auto made = ok(s.create_group(QStringLiteral("На выход"), {102}, *request));
             ASSERT_TRUE(made);
             const auto group = made->first;
             ASSERT_TRUE(done(s.leave_group(group, true)));
             EXPECT_TRUE(world_holds(s, [&](World &w) { return w.find_conversation(group) == nullptr; }));
         }},

        // --- The open community -----------------------------------------------------------------
        {"load_community and accept_rules",
         [&](Store &s) {
             // Opens the community that the following rows act on. Several operations, such as
             // accept_rules, set_nickname, time_out and audit, take no community id, so they
             // depend on s.community being kCircle and on no row in between loading another.
             s.load_community(kCircle);
             ASSERT_TRUE(until([&] { return s.community && s.community->id == kCircle; }));
             ASSERT_TRUE(done(s.accept_rules()));
         }},
        {"change_community",
         [&](Store &s) {
             v1::ClientFrame op;
             op.mutable_section_notify()->set_conversation_id(kGeneral);
             // Set to none here so that the next row's mentions is a real change.
             op.mutable_section_notify()->set_notify("none");
             ASSERT_TRUE(done(s.change_community(op, QStringLiteral("Не получилось"))));
         }},
        {"notify_section",
         [&](Store &s) {
             s.notify_section(kGeneral, QStringLiteral("mentions"));
             // This looks at the store's own copy of the community, not the world. The section is
             // searched for on each poll because the copy may be replaced by a reload in the
             // meantime.
             EXPECT_TRUE(until([&] {
                 for (const auto &section : s.community->sections)
                     if (section.id == kGeneral)
                         return section.notify == std::optional<QString>(QStringLiteral("mentions"));
                 return false;
             }));
         }},
        {"set_permissions",
         [&](Store &s) {
             ASSERT_TRUE(done(s.set_permissions(kGeneral, {Override{QStringLiteral("role"), 4021, 0, 1}})));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 for (const auto &section : w.spaces[kCircle].space.sections())
                     if (section.id() == kGeneral)
                         return section.overrides_size() == 1;
                 return false;
             }));
         }},
        {"find_in_community and find_space_members",
         [&](Store &s) {
             // The search takes the store's own community and section objects, so the section is
             // looked up in the loaded community first.
             const auto channel = std::find_if(s.community->sections.begin(), s.community->sections.end(),
                                               [](const Section &x) { return x.id == kGeneral; });
             ASSERT_NE(channel, s.community->sections.end());
             auto found = wait(s.find_in_community(*s.community, *channel, QStringLiteral("")));
             ASSERT_TRUE(found && *found);
             EXPECT_FALSE((*found)->empty());
             auto members = ok(s.find_space_members(kCircle, QStringLiteral("")));
             ASSERT_TRUE(members);
             // Four members at this point. The row that removes 106 comes later, and moving it
             // above this one could change the count.
             EXPECT_EQ(members->size(), 4u);
         }},
        {"set_nickname",
         [&](Store &s) {
             ASSERT_TRUE(done(s.set_nickname(QStringLiteral("Ведущий"))));
             // The nickname is kept per community under the account's id, so it does not touch the
             // account's name elsewhere.
             EXPECT_TRUE(
                 world_holds(s, [](World &w) { return w.spaces[kCircle].nicknames[w.me] == "Ведущий"; }));
         }},
        {"time_out",
         [&](Store &s) {
             // One hour ahead, 3600 s. The name until_at keeps the helper until from being hidden.
             // The check is for the presence of a timeout, not its end time.
             const auto until_at = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() + 3600);
             ASSERT_TRUE(done(s.time_out(104, until_at)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.spaces[kCircle].timeouts.contains(104); }));
         }},
        {"remove_from_community with a ban, space_banned and space_unban",
         [&](Store &s) {
             ASSERT_TRUE(done(s.remove_from_community(106, true, std::nullopt)));
             auto banned = ok(s.space_banned(kCircle));
             ASSERT_TRUE(banned);
             // Looks for 106 among the banned and sets no exact count, so other bans in the
             // community would not matter.
             EXPECT_TRUE(std::any_of(banned->begin(), banned->end(),
                                     [](const v1::Person &p) { return p.id() == 106; }));
             ASSERT_TRUE(done(s.space_unban(kCircle, 106)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return !w.spaces[kCircle].banned.contains(106); }));
         }},
        {"audit",
         [&](Store &s) {
             auto entries = wait(s.audit(std::nullopt));
             ASSERT_TRUE(entries && *entries);
             // A lower bound, so rows added above that leave more entries do not break this one.
             EXPECT_GE((*entries)->size(), 4u);
         }},
        {"invite_people",
         [&](Store &s) {
             // The answer is the text shown to the user, so the words themselves are compared.
             auto said = ok(s.invite_people({103}));
             ASSERT_TRUE(said);
             EXPECT_EQ(*said, QStringLiteral("Приглашения отправлены"));
         }},
        {"set_photo_of",
         [&](Store &s) {
             // No photo is given and the last argument is true; the world must then hold an empty
             // photo for the community.
             ASSERT_TRUE(done(s.set_photo_of(kCircle, std::nullopt, true)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.spaces[kCircle].space.photo().empty(); }));
         }},

        // --- Calls and voice channels -------------------------------------------------------------
        {"call_start, call_join and call_finish",
         [&](Store &s) {
             // The second argument is the video flag: false makes a voice call, and the next row
             // passes true.
             auto started = ok(s.call_start(kDirect, false));
             ASSERT_TRUE(started);
             call = started->first;
             auto joined = ok(s.call_join(call));
             ASSERT_TRUE(joined);
             EXPECT_FALSE(joined->token().empty());
             s.call_finish(call, false);
             // Any state other than active counts as ended, so the check does not depend on the
             // particular final state. Waiting for it also means the next row starts its call in
             // this chat after this one is over.
             EXPECT_TRUE(world_holds(s, [&](World &w) { return w.calls[call].state() != "active"; }));
         }},
        {"call_busy",
         [&](Store &s) {
             auto started = ok(s.call_start(kDirect, true));
             ASSERT_TRUE(started);
             // Reporting busy must end the call just as finishing it does. No answer is taken, so
             // the world is polled.
             s.call_busy(started->first);
             EXPECT_TRUE(
                 world_holds(s, [&](World &w) { return w.calls[started->first].state() != "active"; }));
             refused(s.call_join("no-such-call"), QStringLiteral("Звонок недоступен."));
         }},
        {"voice_start, call_mute, call_deafen, call_move, call_kick and call_leave",
         [&](Store &s) {
             auto room = ok(s.voice_start(kLounge));
             ASSERT_TRUE(room);
             // people[1] is read below, so at least two people must be in the room. That second
             // entry is used as the other participant to act on.
             ASSERT_GE(room->people.size(), 2u);
             const auto id = room->id.toStdString();
             const auto other = room->people[1].id.toStdString();
             ASSERT_TRUE(done(s.call_mute(id, other, false)));
             ASSERT_TRUE(done(s.call_deafen(id, other, false)));
             // The move comes after mute and deafen, which address the person in the first room.
             ASSERT_TRUE(done(s.call_move(id, other, kGame)));
             EXPECT_TRUE(world_holds(s, [&](World &w) {
                 for (const auto &[key, c] : w.calls)
                     if (c.conversation_id() == std::to_string(kGame))
                         return std::any_of(c.people().begin(), c.people().end(),
                                            [&](const v1::VoicePerson &p) { return p.id() == other; });
                 return false;
             }));
             // An id that is not a number must be refused with this text; no one is actually
             // kicked in this row.
             refused(s.call_kick(id, "not-a-number"), QStringLiteral("Участник недоступен"));
             s.call_leave(id);
             // After leaving, the account must be absent from the people of the first room. Person
             // ids are text here too, so w.me is converted.
             EXPECT_TRUE(world_holds(s, [&](World &w) {
                 const auto me = std::to_string(w.me);
                 const auto &people = w.calls[id].people();
                 return std::none_of(people.begin(), people.end(),
                                     [&](const v1::VoicePerson &p) { return p.id() == me; });
             }));
         }},

        // --- People and privacy ---------------------------------------------------------------
        {"find_people",
         [&](Store &s) {
             auto found = ok(s.find_people(QStringLiteral("rowan")));
             ASSERT_TRUE(found);
             EXPECT_TRUE(
                 std::any_of(found->begin(), found->end(), [](const Friend &f) { return f.id == 102; }));
         }},
        {"load_friends",
         [&](Store &s) {
             s.load_friends();
             EXPECT_TRUE(until([&] { return s.friends && !s.friends->empty(); }));
         }},
        {"chat_with",
         [&](Store &s) {
             auto chat = wait(s.chat_with(106));
             ASSERT_TRUE(chat && *chat);
             // A direct chat with 106 exists already, and its id must be returned instead of a new
             // chat being made.
             EXPECT_EQ(**chat, kDirect);
         }},
        {"block",
         [&](Store &s) {
             ASSERT_TRUE(done(s.block(105, true)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 // Chat 204 stands for person 105: blocking the person shows as a mark on that
                 // conversation. The block is lifted at the end so it does not reach into later
                 // rows.
                 const auto *c = w.find_conversation(204);
                 return c && c->blocked();
             }));
             ASSERT_TRUE(done(s.block(105, false)));
         }},
        {"set_privacy",
         [&](Store &s) {
             // Each call changes one setting, and the single check at the end needs all four, so a
             // later change that reset an earlier one would fail. Mind the opposite senses:
             // Presence false makes presence invisible, while Name true hides the name.
             ASSERT_TRUE(done(s.set_privacy({PrivacyChange::Presence{false}})));
             ASSERT_TRUE(done(s.set_privacy({PrivacyChange::Name{true}})));
             ASSERT_TRUE(done(s.set_privacy({PrivacyChange::Groups{"friends"}})));
             ASSERT_TRUE(done(s.set_privacy({PrivacyChange::Messages{"friends"}})));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 return !w.presence_visible && w.name_hidden && w.group_privacy == "friends" &&
                        w.message_privacy == "friends";
             }));
         }},
        {"load_call_privacy",
         [&](Store &s) {
             s.load_call_privacy();
             EXPECT_TRUE(until([&] { return s.lists.privacy.calls.has_value(); }));
         }},
        {"set_profile_color",
         [&](Store &s) {
             ASSERT_TRUE(done(s.set_profile_color(3)));
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.profile_colors[w.me] == 3; }));
         }},

        // --- Folders, stories, app cards -------------------------------------------------------
        {"delete_folder",
         [&](Store &s) {
             ASSERT_TRUE(
                 done(s.save_folder(Folder{0, QStringLiteral("Временная"), {kDirect}, false, false})));
             // The folder was saved with id 0 for a new one, so its real id is read from the world
             // by name. ASSERT_ keeps the row from deleting folder 0 when none is found.
             ASSERT_TRUE(world_holds(s, [&](World &w) {
                 for (const auto &f : w.folders)
                     if (f.name() == "Временная")
                         return folder = f.id(), true;
                 return false;
             }));
             ASSERT_TRUE(done(s.delete_folder(folder)));
             EXPECT_TRUE(world_holds(s, [&](World &w) {
                 return std::none_of(w.folders.begin(), w.folders.end(),
                                     [&](const v1::Folder &f) { return f.id() == folder; });
             }));
         }},
        {"load_stories",
         [&](Store &s) {
             s.load_stories();
             EXPECT_TRUE(until([&] { return !s.stories.empty(); }));
         }},
        {"set_app_card",
         [&](Store &s) {
             // Message 843 must already be an app message. If it had no app card, the protobuf
             // getters would return defaults and the text would not match.
             ASSERT_TRUE(done(s.set_app_card(843, QStringLiteral("Ход сделан"), {}, false)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto *m = w.find_message(843);
                 return m && m->app().card().text() == "Ход сделан";
             }));
         }},

        // --- Communities made and ended -----------------------------------------------------------
        {"create_space",
         [&](Store &s) {
             auto made = ok(s.create_space(QStringLiteral("Курс по алгоритмам"), QStringLiteral(""),
                                           *request_hex(), std::nullopt));
             ASSERT_TRUE(made);
             // Kept for the next row, which deletes this community; the two must stay in this
             // order.
             made_space = *made;
             EXPECT_TRUE(world_holds(s, [&](World &w) { return w.spaces.contains(made_space); }));
         }},
        {"delete_community",
         [&](Store &s) {
             ASSERT_TRUE(done(s.delete_community(made_space)));
             EXPECT_TRUE(world_holds(s, [&](World &w) { return !w.spaces.contains(made_space); }));
         }},
        {"leave_community",
         [&](Store &s) {
             // The community itself remains in the world; what must go is the account's place
             // among its members.
             ASSERT_TRUE(done(s.leave_community(401)));
             EXPECT_TRUE(world_holds(s, [](World &w) {
                 const auto &m = w.spaces[401].members;
                 return std::find(m.begin(), m.end(), w.me) == m.end();
             }));
         }},
        {"answer_invite and join_by an invite code",
         [&](Store &s) {
             // Message 845 carries the invite, and accepting it must bring community 403 into the
             // world.
             auto answered = wait(s.answer_invite(845, true));
             ASSERT_TRUE(answered && *answered);
             EXPECT_TRUE(world_holds(s, [](World &w) { return w.spaces.contains(403); }));
             auto joined = ok(s.join_by(InviteCode{"TrieQkajshGyicxqml9865c"}));
             ASSERT_TRUE(joined);
             EXPECT_FALSE(joined->community);
             // Checked without polling: by the time join_by has answered, the store's own list
             // must already hold the joined chat.
             EXPECT_TRUE(s.lists.find_chat(joined->conversation_id) != nullptr);
         }},
    };

    // The order of the table is the order of execution. SCOPED_TRACE adds the row's name to every
    // failure reported during that pass, including those raised inside ok, done and refused.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.run(s);
    }
}

} // namespace
} // namespace wemb::store
