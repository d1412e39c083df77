// Group operations, the members column and a mini-app's members, invite links and joining by them, and
// community invitations: frames, the state after the answers and the failure texts.
#include "model/tests/store_ops_support.hpp"

#include <set>

#include <QSignalSpy>

namespace wemb::store {
namespace {

using namespace testing;

// Asks, checks the frame the core got, and keeps what the answer yields.
template <class T>
std::shared_ptr<std::optional<T>> ask(Ops &f, Answer<T> answer, const std::string &wanted) {
    // The three layers of the result are read with one star each after the box: *box says whether
    // an answer has arrived, **box holds the value or the error, and ***box is the value itself.
    // Before the core answers, *box is empty, so callers check it or answer first.
    auto box = hold(answer);
    // The frame is compared while the request is still pending. Several tests stop here and never
    // answer; such requests stay queued, and a later f.answer goes to the newest request, so they
    // don't disturb the next step.
    expect_frame(f.sent(), wanted);
    return box;
}

// Runs one table of changes through three endings: an answer, a transport failure and a refusal by
// the server. A new kind of change needs just a row, as long as it yields an Ack.
TEST(StoreGroups, ChangesSendOnlyWhatTheyChange) {
    // The call takes the store as an argument because it is made three times per row, on a store
    // that is created inside the loop.
    struct Case {
        const char *what;
        std::function<Answer<Ack>(Store &)> call;
        std::string frame;
        QString failure;
    };
    // edit_group takes new and old values in pairs, so an equal pair leaves its field out: "Клуб"
    // against "Клуб" sends no title, "Новое" against "Старое" sends about. Zero isn't treated
    // alike everywhere: auto-delete 0 drops the field, while a restriction with no end writes
    // until: 0.
    const std::vector<Case> cases = {
        {"only the about text changed",
         [](Store &s) { return s.edit_group(5, "Клуб", "Клуб", "Новое", "Старое"); },
         R"(group_edit { conversation_id: 5 about: "Новое" })", "Не удалось сохранить группу"},
        {"nothing changed", [](Store &s) { return s.edit_group(5, "Клуб", "Клуб", "", ""); },
         "group_edit { conversation_id: 5 }", "Не удалось сохранить группу"},
        {"rules", [](Store &s) { return s.set_group_rules(5, 12, false); },
         "group_edit { conversation_id: 5 member_rights: 12 history_visible: false }",
         "Не удалось сохранить разрешения"},
        {"slow mode", [](Store &s) { return s.set_slow_mode(5, 30); },
         "group_edit { conversation_id: 5 slow_mode: 30 }", "Не удалось изменить медленный режим"},
        {"auto-delete off", [](Store &s) { return s.set_auto_delete(5, 0); },
         "auto_delete { conversation_id: 5 }", "Не удалось изменить автоудаление."},
        {"leave", [](Store &s) { return s.leave_group(5, false); }, "group_leave { conversation_id: 5 }",
         "Не удалось покинуть группу"},
        {"delete, never leave", [](Store &s) { return s.leave_group(5, true); },
         "group_delete { conversation_id: 5 }", "Не удалось удалить группу"},
        {"remove without a ban", [](Store &s) { return s.remove_from_group(5, 7, false); },
         "group_remove { conversation_id: 5 user_id: 7 }", "Не удалось исключить участника"},
        {"remove with a ban, no end", [](Store &s) { return s.remove_from_group(5, 7, true); },
         "group_remove { conversation_id: 5 user_id: 7 ban: true }", "Не удалось исключить участника"},
        {"an admin", [](Store &s) { return s.set_group_role(5, 7, "admin", 3); },
         R"(group_role { conversation_id: 5 user_id: 7 role: "admin" admin_rights: 3 })",
         "Не удалось изменить права"},
        {"the owner", [](Store &s) { return s.set_group_role(5, 7, "owner", std::nullopt); },
         R"(group_role { conversation_id: 5 user_id: 7 role: "owner" })", "Не удалось изменить права"},
        {"a restriction without an end says 0", [](Store &s) { return s.restrict(5, 7, 4, std::nullopt); },
         "restrict_member { conversation_id: 5 user_id: 7 rights: 4 until: 0 }",
         "Не получилось. Попробуйте ещё раз."},
        {"unban", [](Store &s) { return s.unban(5, 7); }, "group_unban { conversation_id: 5 user_id: 7 }",
         "Не получилось. Попробуйте ещё раз."},
    };
    // A new Ops for each row starts the refresh counter at zero, which is what lets the check
    // below expect exactly 1.
    for (const auto &c : cases) {
        Ops f;
        auto outcome = ask(f, c.call(*f.store), c.frame);
        f.answer("typing { }"); // a result of another kind is success for a change
        ASSERT_TRUE(*outcome) << c.what;
        EXPECT_TRUE(**outcome) << c.what;
        EXPECT_EQ(f.core().refreshes, 1) << c.what;
        // The same change on the same store now fails in transport. The word "timeout" doesn't
        // reach the caller; the text belonging to the change replaces it.
        outcome = hold(c.call(*f.store));
        f.fail("timeout");
        EXPECT_EQ((**outcome).error(), c.failure) << c.what;
        // A refusal is the opposite case: the server's own text passes through unchanged and the
        // row's failure text isn't used.
        outcome = hold(c.call(*f.store));
        f.refuse("Нет прав");
        EXPECT_EQ((**outcome).error(), "Нет прав") << c.what;
    }
    // With a plain Fixture the answer is there at once, without any reply being delivered, and its
    // text is the one for a missing connection rather than the one for leaving.
    Fixture none;
    auto early = hold(none.store->leave_group(5, false));
    EXPECT_EQ((**early).error(), "Нет соединения");
}

// Reads differ in how they take an answer of another kind: group_info reports an error,
// group_restricted yields an empty list and moderate yields 0. The same "typing { }" frame is used
// to show all three.
TEST(StoreGroups, ReadsAndTheirUnexpectedAnswers) {
    Ops f;
    auto info = ask(f, f.store->group_info(5), "group_info { conversation_id: 5 }");
    f.answer(R"(group_info { id: 5 title: "Клуб" })");
    EXPECT_EQ((**info)->title(), "Клуб");
    info = ask(f, f.store->group_info(5), "group_info { conversation_id: 5 }");
    f.answer("typing { }");
    EXPECT_EQ((**info).error(), "Не удалось открыть группу");

    // The store looks for id 7 in the answer itself instead of trusting that the one listed member
    // is the one asked for. With 8 alone it yields an empty optional; with 8 and 7 it picks the
    // second entry.
    auto member = ask(f, f.store->group_member(5, 7), "group_members { conversation_id: 5 user_id: 7 }");
    f.answer(R"(group_members { members { id: 8 name: "Другой" } })");
    // This checks that the read succeeded; the next line looks one layer deeper, at whether a
    // member was found.
    ASSERT_TRUE(**member);
    EXPECT_FALSE(***member) << "only others listed: none, not a failure";
    member = ask(f, f.store->group_member(5, 7), "group_members { conversation_id: 5 user_id: 7 }");
    f.answer(R"(group_members { members { id: 8 } members { id: 7 name: "Он" } })");
    EXPECT_EQ((***member)->name(), "Он");

    auto banned = ask(f, f.store->group_banned(5), "group_banned { conversation_id: 5 }");
    f.answer("group_banned { users { id: 3 } users { id: 4 } }");
    EXPECT_EQ((**banned)->size(), 2u);
    auto restricted = ask(f, f.store->group_restricted(5), "group_restricted { conversation_id: 5 }");
    f.answer("typing { }");
    EXPECT_TRUE((**restricted)->empty());
    // The result lists the people who were refused, not those added: of 3 and 4 the answer adds 3,
    // so the caller gets {4}.
    auto refused =
        ask(f, f.store->add_to_group(5, {3, 4}), "group_add { conversation_id: 5 user_ids: 3 user_ids: 4 }");
    f.answer("group_add { added: 3 refused: 4 }");
    EXPECT_EQ(***refused, std::vector<std::int64_t>{4});

    // With std::monostate no sanction is chosen, and both action and until stay out of the frame.
    // The two flags are written even when false. The value returned is the count of deleted
    // messages, here 3.
    auto deleted = ask(
        f, f.store->moderate(5, 7, 90, false, std::monostate{}, std::nullopt, false),
        "moderate_member { conversation_id: 5 user_id: 7 message_id: 90 delete_all: false report: false }");
    f.answer("moderate_member { deleted: 3 reported: true }");
    EXPECT_EQ(***deleted, 3);
    // A ban without an end still sends until: 0, in contrast to the case with no sanction, where
    // the field is missing.
    deleted = ask(f, f.store->moderate(5, 7, 90, true, Ban{}, std::nullopt, true),
                  R"(moderate_member { conversation_id: 5 user_id: 7 message_id: 90 delete_all: true
                     action: "ban" until: 0 report: true })");
    f.answer("typing { }");
    EXPECT_EQ(***deleted, 0);
    // The value inside Restriction becomes rights, and a given end goes out as it is. Nothing is
    // answered here because the frame is all that is compared.
    ask(f, f.store->moderate(5, 7, 90, false, Restriction{6}, 1'800'000'000, false),
        R"(moderate_member { conversation_id: 5 user_id: 7 message_id: 90 delete_all: false
           action: "restrict" rights: 6 until: 1800000000 report: false })");
}

// group_people follows the cursors by itself: one call sends a request after each page that names
// a next one, and the box fills when the reading ends.
TEST(StoreGroups, TheWholeMemberListAndANewGroup) {
    Ops f;
    auto people = hold(f.store->group_people(5));
    expect_frame(f.sent(), "group_members { conversation_id: 5 }");
    // The first request was checked above, so the loop compares frames from page 2 on, where the
    // cursor from page 1, "c1", must come back. Page 20 still offers "c20", so it is the page
    // limit that ends the reading and not the server.
    for (int page = 1; page <= 20; ++page) {
        if (page > 1)
            expect_frame(f.sent(), "group_members { conversation_id: 5 cursor: \"c" +
                                       std::to_string(page - 1) + "\" }");
        f.answer("group_members { members { id: " + std::to_string(page) + " } next_cursor: \"c" +
                 std::to_string(page) + "\" }");
    }
    ASSERT_TRUE(*people);
    EXPECT_EQ((**people)->size(), 20u) << "twenty pages at most";

    // One page has been read when the refusal comes. The caller gets the error and no partial
    // list, so a short list can't be mistaken for the whole one.
    people = hold(f.store->group_people(5));
    f.answer(R"(group_members { members { id: 1 } next_cursor: "c1" })");
    f.refuse("Закрыто");
    EXPECT_EQ((**people).error(), "Закрыто") << "a later failure drops the pages read";
    // An empty next_cursor ends the list. If it were taken for a real cursor, a second request
    // would go out and the box would still be empty here.
    people = hold(f.store->group_people(5));
    f.answer(R"(group_members { members { id: 1 } next_cursor: "" })");
    EXPECT_EQ((**people)->size(), 1u);

    // The request id is chosen by the caller and sent unchanged.
    auto made =
        ask(f, f.store->create_group(QStringLiteral("Клуб"), {3, 4}, "0123456789abcdef0123456789abcdef"),
            R"(group_create { title: "Клуб" user_ids: 3 user_ids: 4
                       client_request_id: "0123456789abcdef0123456789abcdef" })");
    // Taken after the request and before its answer, so the difference of 1 below comes from the
    // answer alone.
    const int refreshed = f.core().refreshes;
    f.answer("group_create { conversation { id: 77 } refused: 4 }");
    EXPECT_EQ((**made)->first, 77);
    EXPECT_EQ((**made)->second, std::vector<std::int64_t>{4});
    EXPECT_EQ(f.core().refreshes, refreshed + 1);
    // The answer is of the right kind but carries no conversation. There is no id to open, so this
    // counts as a failure, even though it names refused people.
    made = hold(f.store->create_group(QStringLiteral("Клуб"), {}, "x"));
    f.answer("group_create { refused: 4 }");
    EXPECT_EQ((**made).error(), "Не удалось создать группу");

    // The id is optional, so it is checked before use. 32 characters drawn from 0-9 and a-f are 16
    // bytes in lower-case hex.
    auto id = request_hex();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Walks one shared members list through its states. In ask_members the last argument chooses
// between the next page (true) and a start from the first page (false), and that decides whether
// an answer is added to the list or replaces it.
TEST(StoreMembers, PagesSearchesAndStaleAnswers) {
    Ops f;
    f.batch({{"connection", connected(1)}});
    f.store->start_members(5, true);
    expect_frame(f.sent(), "group_members { conversation_id: 5 }");
    EXPECT_TRUE(f.store->members->loading);
    f.answer(
        R"(group_members { members { id: 1 name: "А" } members { id: 2 name: "Б" } next_cursor: "c1" })");
    EXPECT_EQ(f.store->members->list.size(), 2u);
    EXPECT_FALSE(f.store->members->loading);

    f.store->ask_members(5, QString(), true);
    expect_frame(f.sent(), R"(group_members { conversation_id: 5 cursor: "c1" })");
    // One request is pending at this point. The count must stay the same after the repeated call,
    // and it drops by one once the page is answered, which is why a later check expects waiting -
    // 1.
    const auto waiting = f.core().requests.size();
    f.store->ask_members(5, QString(), true);
    EXPECT_EQ(f.core().requests.size(), waiting) << "no second page while one loads";
    // Ids 1 and 2 are listed already, so this page adds just 3, giving three members. The empty
    // next_cursor clears the stored cursor.
    f.answer(R"(group_members { members { id: 2 } members { id: 3 } next_cursor: "" })");
    EXPECT_EQ(f.store->members->list.size(), 3u) << "a repeated member is added once";
    EXPECT_FALSE(f.store->members->cursor);
    f.store->ask_members(5, QString(), true);
    EXPECT_EQ(f.core().requests.size(), waiting - 1) << "after the last page nothing is asked";

    // A new search while the old one loads: the old answer is dropped.
    f.store->ask_members(5, QStringLiteral("ан"), false);
    // The pending request is taken out of the core and kept, so that f.answer reaches the newer
    // search and the old one can be finished by hand afterwards.
    auto old_search = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    // Loading blocks a further page but not a new search; otherwise typing another letter would be
    // ignored until the first answer came.
    f.store->ask_members(5, QStringLiteral("анн"), false);
    expect_frame(f.sent(), R"(group_members { conversation_id: 5 query: "анн" })");
    f.answer(R"(group_members { members { id: 9 name: "Анна" } })");
    // The late answer is well formed and of the expected kind, so nothing in its content marks it
    // as old. The store has to know that it belongs to a search since replaced.
    v1::ServerFrame late;
    late.mutable_response()->mutable_group_members()->add_members()->set_id(8);
    old_search.done(wemb_proto::encode(late));
    // Lets the late answer be handled before the list is read; without it the check could pass
    // just because nothing had happened yet.
    settle();
    ASSERT_EQ(f.store->members->list.size(), 1u);
    EXPECT_EQ(f.store->members->list[0].id, 9);

    // Starting the same list again reads the same search from its first page and keeps the members
    // shown until the answer; a failure keeps them too.
    f.store->start_members(5, true);
    // start_members is given no query, yet the frame carries "анн": the query is remembered in the
    // list while the chat stays the same.
    expect_frame(f.sent(), R"(group_members { conversation_id: 5 query: "анн" })");
    EXPECT_EQ(f.store->members->list.size(), 1u);
    f.fail("timeout");
    EXPECT_TRUE(f.store->members->failed);
    EXPECT_EQ(f.store->members->list.size(), 1u);

    // Another chat starts a community list.
    f.store->ask_members(402, QString(), false);
    expect_frame(f.sent(), "space_members { space_id: 402 }");
    // ask_members has no argument for the kind of chat, so the flag set by start_members(5, true)
    // must be replaced when the chat changes.
    EXPECT_FALSE(f.store->members->group);
    f.answer(R"(space_members { members { id: 4 name: "Вика" roles: 2 } })");
    EXPECT_EQ(f.store->members->list.at(0).roles, std::vector<std::int64_t>{2});
}

// A hostile server's pages of ten thousand members: each is taken up to its bound, repeats are added
// once, and the list stops asking once it holds what it keeps.
TEST(StoreMembers, LongPagesAreTakenWithinTheListsBounds) {
    Ops f;
    f.batch({{"connection", connected(1)}});
    // Builds a page of consecutive ids, first to first + count - 1. Known, gapless ids are what
    // allow the checks below to tell a skipped member from a repeated one.
    auto page = [](std::int64_t first, std::int64_t count, const char *cursor) {
        v1::Response r;
        auto &members = *r.mutable_group_members();
        for (std::int64_t id = first; id < first + count; ++id) {
            auto &m = *members.add_members();
            m.set_id(id);
            m.set_name("участник " + std::to_string(id));
        }
        members.set_next_cursor(cursor);
        return r;
    };
    f.store->start_members(5, true);
    f.reply(page(1, 10'000, "c1"));
    ASSERT_EQ(f.store->members->list.size(), kMembersPage);
    EXPECT_EQ(f.store->members->list.back().id, std::int64_t(kMembersPage));
    // The cursor is kept although the rest of the page was cut off, so reading can go on.
    EXPECT_EQ(f.store->members->cursor, "c1");
    // A next page that starts with members already listed adds the rest, up to the page's bound.
    std::int64_t next = 101;
    // Each reply offers "more", so the server never ends this loop. It ends when the store drops
    // the cursor itself because the list is full.
    while (f.store->members->cursor) {
        f.store->ask_members(5, QString(), true);
        f.reply(page(next, 10'000, "more"));
        next += std::int64_t(kMembersPage);
    }
    const auto &list = f.store->members->list;
    ASSERT_EQ(list.size(), kMembersKept);
    // A set removes repeats, so equal sizes prove there were none. As ids start at 1, having
    // kMembersKept different ids with kMembersKept as the largest also proves that no id was
    // skipped.
    std::set<std::int64_t> ids;
    for (const auto &m : list)
        ids.insert(m.id);
    EXPECT_EQ(ids.size(), list.size()) << "every member once";
    EXPECT_EQ(*ids.rbegin(), std::int64_t(kMembersKept)) << "in the server's order";
    const auto asked = f.core().requests.size();
    f.store->ask_members(5, QString(), true);
    EXPECT_EQ(f.core().requests.size(), asked) << "a full list asks for no further page";
    // A search starts again from its first page.
    f.store->ask_members(5, QStringLiteral("участник 9999"), false);
    // The answer replaces the full list, so the bound on kept members doesn't stop a search from
    // showing its result.
    f.reply(page(9999, 1, ""));
    EXPECT_EQ(f.store->members->list.size(), 1u);
}

// For a chat with one person the members come from the conversation row and no request is
// answered; for a group they come from the server. Consent must hold back account ids on both
// paths.
TEST(StoreMembers, AMiniAppSeesAccountIdsOnlyWithConsent) {
    Ops f;
    // The connected user is 1. That makes chat 6, whose peer_id is 1, the chat with oneself, and
    // it marks member 1 of the group as the user's own entry.
    f.batch(
        {{"connection", connected(1)},
         {"conversations",
          {Json{{"reset",
                 {chat_row(5, "Ann", 0, {{"peer_id", "7"}, {"mobile_account_id", "acc-7"}}),
                  chat_row(6, "Я", 0, {{"peer_id", "1"}}), chat_row(8, "Клуб", 0, {{"kind", "group"}})}}}}}});
    // The result is a pair of members and next cursor. The user's own entry comes first with an
    // empty name, then the peer; without consent "acc-7" is left out though the row has it.
    auto page = hold(f.store->app_members(5, std::nullopt, false));
    ASSERT_TRUE(**page);
    EXPECT_EQ((**page)->first,
              (std::vector<AppMember>{{"", std::nullopt, true}, {"Ann", std::nullopt, false}}));
    page = hold(f.store->app_members(5, std::nullopt, true));
    EXPECT_EQ((**page)->first.at(1).mobile_account_id, "acc-7");
    page = hold(f.store->app_members(6, std::nullopt, true));
    EXPECT_EQ((**page)->first.size(), 1u) << "the chat with oneself";
    // A chat with one person fits in a single page, so a request with any cursor is already past
    // the end: it succeeds with no members.
    page = hold(f.store->app_members(5, std::string("c"), true));
    EXPECT_TRUE((**page)->first.empty());
    // Chat 99 is not among the rows loaded above, and the answer is an error rather than an empty
    // page.
    page = hold(f.store->app_members(99, std::nullopt, true));
    EXPECT_EQ((**page).error(), "Чат недоступен.");

    // The server's answer is the same in both rounds, so the difference in the result comes from
    // consent alone: "acc-1" is passed on just in the second. Боря's empty id becomes no id in
    // both.
    for (bool consented : {false, true}) {
        page = hold(f.store->app_members(8, std::string("c0"), consented));
        expect_frame(f.sent(), R"(group_members { conversation_id: 8 cursor: "c0" })");
        f.answer(R"(group_members { members { id: 1 name: "Я" mobile_account_id: "acc-1" }
                    members { id: 3 name: "Боря" mobile_account_id: "" } next_cursor: "c1" })");
        // These names refer into the box, so they hold until page is assigned again in the next
        // round.
        const auto &[members, next] = ***page;
        EXPECT_EQ(members.at(0),
                  (AppMember{"Я", consented ? std::optional<QString>("acc-1") : std::nullopt, true}));
        EXPECT_EQ(members.at(1), (AppMember{"Боря", std::nullopt, false}));
        EXPECT_EQ(next, "c1");
    }
}

// Most steps here compare frames alone; answers are given where the store turns them into
// something, such as an optional link, a list of refused ids or a joined chat.
TEST(StoreInvites, LinksRequestsAndJoining) {
    Ops f;
    ask(f, f.store->invite_links(5, false), "invite_links { conversation_id: 5 revoked: false }");
    auto primary =
        ask(f, f.store->primary_invite(5), R"(invite_action { conversation_id: 5 action: "primary" })");
    f.answer("invite_action { }");
    ASSERT_TRUE(**primary);
    EXPECT_FALSE(***primary) << "no link is none, not a failure";
    // Without an invite id the field is left out, since this action concerns the chat's revoked
    // links together.
    ask(f, f.store->invite_action(5, std::nullopt, "delete_revoked"),
        R"(invite_action { conversation_id: 5 action: "delete_revoked" })");
    // Saving an existing link sends its invite_id and drops the request id "abc". No end is
    // written as expires_at: 0.
    ask(f, f.store->save_invite(5, 3, QStringLiteral("Друзья"), std::nullopt, 10, true, "abc"),
        R"(invite_save { conversation_id: 5 invite_id: 3 title: "Друзья" expires_at: 0 usage_limit: 10
           requires_approval: true })");
    // A new link is the reverse: no invite_id, and "abc" is sent. A usage limit of 0 is written
    // out and not omitted.
    ask(f, f.store->save_invite(5, std::nullopt, QStringLiteral("Новая"), 1'800'000'000, 0, false, "abc"),
        R"(invite_save { conversation_id: 5 title: "Новая" expires_at: 1800000000 usage_limit: 0
           requires_approval: false client_request_id: "abc" })");
    auto joined = ask(f, f.store->invite_joined(3), "invite_joined { invite_id: 3 }");
    f.answer(R"(invite_joined { users { id: 4 name: "Вика" } })");
    EXPECT_EQ((**joined)->size(), 1u);
    ask(f, f.store->join_requests(5), "join_requests { conversation_id: 5 }");
    ask(f, f.store->decide_requests(5, {4}, false, true),
        "join_request_decide { conversation_id: 5 user_ids: 4 approve: true }");
    // With all set, the frame carries the flag beside the listed ids, while the call above leaves
    // a false flag out. The result is the refused ids; the approved count isn't returned.
    auto refused = ask(f, f.store->decide_requests(5, {4}, true, false),
                       "join_request_decide { conversation_id: 5 user_ids: 4 all: true approve: false }");
    f.answer("join_request_decide { approved: 3 refused: 4 }");
    EXPECT_EQ(***refused, std::vector<std::int64_t>{4});

    // The base for the checks below: cancelling and a waiting request must leave it unchanged, and
    // becoming a member must raise it by one.
    const int refreshes = f.core().refreshes;
    auto cancelled = ask(f, f.store->cancel_join_request(5), "join_request_cancel { conversation_id: 5 }");
    f.answer("typing { }");
    EXPECT_TRUE(**cancelled) << "any answer but a refusal succeeds";
    EXPECT_EQ(f.core().refreshes, refreshes) << "cancelling asks for no refresh";

    // The type of the argument picks the frame: InviteCode sends invite_join, PublicName sends
    // space_join. In Joined the second value is true for a community and the third for a request
    // that still waits, so "requested" gives {60, false, true}.
    auto by = ask(f, f.store->join_by(InviteCode{"AbC"}), R"(invite_join { code: "AbC" })");
    f.answer(R"(invite_join { conversation_id: 60 state: "requested" })");
    EXPECT_EQ(***by, (Joined{60, false, true}));
    EXPECT_EQ(f.core().refreshes, refreshes) << "a request waits: no refresh";
    by = ask(f, f.store->join_by(InviteCode{"AbC"}), R"(invite_join { code: "AbC" })");
    f.answer(R"(invite_join { conversation_id: 60 state: "member" })");
    EXPECT_EQ(***by, (Joined{60, false, false}));
    EXPECT_EQ(f.core().refreshes, refreshes + 1);
    by = ask(f, f.store->join_by(PublicName{"club"}), R"(space_join { public_name: "club" })");
    f.answer("space_join { id: 402 }");
    EXPECT_EQ(***by, (Joined{402, true, false}));
    by = hold(f.store->join_by(PublicName{"club"}));
    // Unlike cancelling, joining needs the id of the chat from the answer, so an answer of another
    // kind is an error.
    f.answer("typing { }");
    EXPECT_EQ((**by).error(), "Не получилось вступить");
}

TEST(StoreInvites, CommunityInvitations) {
    Ops f;
    auto none = hold(f.store->invite_people({3}));
    EXPECT_EQ((**none).error(), "Нет соединения") << "no open community";
    // Set directly instead of through frames; the id is what the invitation frame takes from it.
    f.store->community = Community{};
    f.store->community->id = 402;
    struct Case {
        const char *answer;
        QString text;
    };
    // The first row has both sent and refused, and the refusal decides the text. The second has no
    // sent, which is read as nobody new being invited.
    for (const auto &c : std::vector<Case>{
             {"space_invite { sent { } refused: 4 }", "Не всем: некоторые не принимают сообщения от вас"},
             {"space_invite { members: 3 }", "Они уже в сообществе или уже приглашены"},
             {"space_invite { sent { } }", "Приглашения отправлены"}}) {
        auto said =
            ask(f, f.store->invite_people({3, 4}), "space_invite { space_id: 402 user_ids: 3 user_ids: 4 }");
        f.answer(c.answer);
        EXPECT_EQ(***said, c.text);
    }

    // Two presses on one card send one answer; the second press only changes the choice.
    QSignalSpy failures(f.store.get(), &Store::failure);
    auto first = hold(f.store->answer_invite(90, true));
    expect_frame(f.sent(), "space_invite_answer { message_id: 90 join: true }");
    const auto waiting = f.core().requests.size();
    // While the first press waits, the entry for message 90 turns from true to false and no frame
    // is added.
    auto second = hold(f.store->answer_invite(90, false));
    EXPECT_EQ(f.core().requests.size(), waiting);
    EXPECT_FALSE(f.store->answering_invites.at(90));
    f.answer(R"(space_invite_answer { invite { answer: "joined" } conversation_id: 402 })");
    // The choice was changed to false, but the result follows the server: it answered "joined", so
    // that is what is recorded, and the waiting entry is removed.
    EXPECT_EQ(**first, 402);
    EXPECT_FALSE(f.store->answering_invites.contains(90));
    EXPECT_EQ(f.store->invite_answers.at(90), "joined");

    auto declined = hold(f.store->answer_invite(91, false));
    f.answer(R"(space_invite_answer { invite { answer: "declined" } })");
    EXPECT_FALSE(**declined);
    EXPECT_EQ(f.store->invite_answers.at(91), "declined");
    // The answer says "joined" but names no chat. The caller gets an empty result, just as after
    // declining, and no failure is signalled.
    auto joined_without_chat = hold(f.store->answer_invite(92, true));
    f.answer(R"(space_invite_answer { invite { answer: "joined" } })");
    EXPECT_FALSE(**joined_without_chat);
    auto failed_answer = hold(f.store->answer_invite(93, true));
    f.fail("timeout");
    EXPECT_FALSE(**failed_answer);
    // An empty result alone doesn't tell a failure from a declined invitation; the signal does.
    // Three of the calls above end empty, and one signal is expected, for the timeout.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось ответить на приглашение");
}

} // namespace
} // namespace wemb::store
