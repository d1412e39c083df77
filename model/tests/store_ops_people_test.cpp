// Calls and voice channels, people and the reader's settings (with their rollbacks), folders, stories
// and app cards: frames, the state after the answers and the failure texts.
#include "model/tests/store_ops_support.hpp"

#include "ui-tools/colors.hpp"

#include <QSignalSpy>

namespace wemb::store {
namespace {

using namespace testing;

// A community whose sections 7 and 8 both show the call "c1" with the reader (1) and another person.
Community voice_community() {
    // Sections 7 and 8 carry the same call id, so one leave has to reach both. No participants
    // number is set, yet the tests read a count of 2, the number of people listed.
    v1::Space space;
    space.set_id(402);
    for (int id : {7, 8, 9}) {
        auto &s = *space.add_sections();
        s.set_id(id);
        s.set_type("section");
        s.set_kind("voice");
        // Section 9 stays a voice channel without a call, so a test can watch one appear in it and
        // go away again.
        if (id == 9)
            continue;
        auto &call = *s.mutable_call();
        call.set_id("c1");
        call.set_kind("voice");
        call.set_state("active");
        for (const char *person : {"1", "2"})
            call.add_people()->set_id(person);
    }
    return Community::from(space);
}

// Each row is called twice on one store, first answered and then timed out, so the frame, the
// success and the failure text all come from the same call.
TEST(StoreCalls, ModerationAndItsIdentities) {
    struct Case {
        const char *what;
        // The store is a parameter because the loop makes a fresh one for each row.
        std::function<Answer<Ack>(Store &)> call;
        std::string frame;
        QString failure;
    };
    // Muting and deafening share the call_mute frame and differ in its deafen flag; allow is
    // passed on as given. The microphone has one failure text for both directions, the sound has
    // one for each. An identity is sent as a signed number: "+17" becomes 17 and "-3" stays -3.
    const std::vector<Case> cases = {
        {"mute", [](Store &s) { return s.call_mute("c1", "17", false); },
         R"(call_mute { call_id: "c1" identity: "17" allow: false deafen: false })",
         "Не удалось выключить микрофон"},
        {"the microphone given back", [](Store &s) { return s.call_mute("c1", "17", true); },
         R"(call_mute { call_id: "c1" identity: "17" allow: true deafen: false })",
         "Не удалось выключить микрофон"},
        {"deafen", [](Store &s) { return s.call_deafen("c1", "17", false); },
         R"(call_mute { call_id: "c1" identity: "17" allow: false deafen: true })",
         "Не удалось отключить звук"},
        {"sound back", [](Store &s) { return s.call_deafen("c1", "17", true); },
         R"(call_mute { call_id: "c1" identity: "17" allow: true deafen: true })", "Не удалось вернуть звук"},
        {"kick", [](Store &s) { return s.call_kick("c1", "+17"); },
         R"(call_kick { call_id: "c1" user_id: 17 })", "Не удалось отключить участника"},
        {"move", [](Store &s) { return s.call_move("c1", "-3", 8); },
         R"(call_move { call_id: "c1" user_id: -3 conversation_id: 8 })", "Не удалось перенести участника"},
    };
    for (const auto &c : cases) {
        Ops f;
        // hold() gives a slot that fills when the answer comes: the first star reaches the slot,
        // the second the result, and a third, where used, the value in it.
        auto done = hold(c.call(*f.store));
        expect_frame(f.sent(), c.frame);
        // A call that returns Ack does not look at the kind of the answer, so an unrelated
        // "typing" counts as success. Calls that need data from the answer treat the same frame as
        // a failure.
        f.answer("typing { }");
        EXPECT_TRUE(**done) << c.what;
        done = hold(c.call(*f.store));
        f.fail("timeout");
        EXPECT_EQ((**done).error(), c.failure) << c.what;
    }
    Ops f;
    // None of these is a whole signed 64-bit number: nothing at all, a sign without digits, a
    // trailing letter, one more than the largest value 9223372036854775807, and a leading space.
    for (const char *identity : {"", "+", "-", "12a", "9223372036854775808", " 1"}) {
        auto kicked = hold(f.store->call_kick("c1", identity));
        auto moved = hold(f.store->call_move("c1", identity, 8));
        EXPECT_EQ((**kicked).error(), "Участник недоступен") << identity;
        EXPECT_EQ((**moved).error(), "Участник недоступен") << identity;
    }
    // The errors above were there without any answer, because the identity is checked before a
    // frame is made.
    EXPECT_TRUE(f.core().requests.empty());
}

TEST(StoreCalls, StartJoinAndTheRouteStep) {
    Ops f;
    auto started = hold(f.store->call_start(5, true));
    auto first = f.sent().call_start().client_request_id();
    f.answer(R"(call_start { call { id: "c9" state: "ringing" } })");
    // The result is the pair of call id and state. Both are taken from the answer, not from what
    // was asked.
    EXPECT_EQ(***started, (std::pair<std::string, std::string>{"c9", "ringing"}));
    started = hold(f.store->call_start(5, false));
    auto wanted = frame("call_start { conversation_id: 5 video: false }");
    auto sent = f.sent();
    // 36 is the length of a UUID written as text with its hyphens.
    EXPECT_EQ(sent.call_start().client_request_id().size(), 36u);
    EXPECT_NE(sent.call_start().client_request_id(), first) << "each start has its own request id";
    // The id differs from run to run, so it is removed before the rest is compared as text.
    sent.mutable_call_start()->clear_client_request_id();
    expect_frame(sent, shown(wanted));
    f.answer("call_start { }");
    EXPECT_EQ((**started).error(), "Не удалось позвонить") << "a result without a call";

    // The direct way drops the relays; another way keeps them and takes the address it reaches.
    std::vector<std::string> asked;
    // The lambda below reads this by reference at the moment it is asked, so each turn of the loop
    // must set it before the join is answered.
    std::optional<std::pair<std::string, bool>> way;
    // The scripted route calls done before it returns, so a join needs no further step once its
    // own answer is in. The flag in the pair is false for the direct way and true for another one.
    f.route = [&](std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>> done) {
        asked.push_back(url);
        done(way);
    };
    const std::string joined =
        R"(call_join { url: "wss://room.example/r" token: "t" identity: "1" ice_servers { urls: "turn:x" } })";
    for (auto [route, url, relays] :
         std::vector<std::tuple<std::optional<std::pair<std::string, bool>>, std::string, int>>{
             {std::pair{std::string("wss://room.example/r"), false}, "wss://room.example/r", 0},
             {std::pair{std::string("wss://127.0.0.1:9/r"), true}, "wss://127.0.0.1:9/r", 1},
             {std::nullopt, "wss://room.example/r", 0}}) {
        way = route;
        auto join = hold(f.store->call_join("c9"));
        expect_frame(f.sent(), R"(call_join { call_id: "c9" })");
        f.answer(joined);
        // This checks that the join has finished at all; reading through an empty slot in the next
        // lines would be undefined.
        ASSERT_TRUE(*join);
        EXPECT_EQ((**join)->url(), url);
        EXPECT_EQ((**join)->ice_servers_size(), relays);
        EXPECT_EQ((**join)->token(), "t");
    }
    // One question for each join that got its call_join answer. The check stands before the next
    // join, whose answer is of the wrong kind.
    EXPECT_EQ(asked.size(), 3u);
    auto join = hold(f.store->call_join("c9"));
    f.answer("call_start { }");
    EXPECT_EQ((**join).error(), "Не удалось соединиться");

    // A failed end, decline or busy answer is told; one that went through is not.
    QSignalSpy failures(f.store.get(), &Store::failure);
    // The second argument picks the frame: false ends the call, true declines it with busy false.
    // These methods hand nothing back here, so their failures are read from the signal.
    f.store->call_finish("c9", false);
    expect_frame(f.sent(), R"(call_end { call_id: "c9" })");
    f.fail("timeout");
    f.store->call_finish("c9", true);
    expect_frame(f.sent(), R"(call_decline { call_id: "c9" busy: false })");
    // A refusal carries the server's own text and that is what gets shown; a timeout has none, so
    // the store uses its own text for the action.
    f.refuse("Нет");
    f.store->call_busy("c9");
    expect_frame(f.sent(), R"(call_decline { call_id: "c9" busy: true })");
    f.fail("timeout");
    f.store->call_busy("c9");
    f.answer("call_decline { }");
    // Four calls were made and three failed. ASSERT stops the test here on a wrong count, since
    // the lines below index the list.
    ASSERT_EQ(failures.count(), 3);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось завершить звонок");
    EXPECT_EQ(failures[1][0].toString(), "Нет");
    EXPECT_EQ(failures[2][0].toString(), "Не удалось ответить на звонок");
}

TEST(StoreCalls, TheVoiceStateOfTheOpenCommunity) {
    Ops f;
    // This makes the reader person 1, which is how the store knows whom to take out of a call on
    // leaving.
    f.batch({{"connection", connected(1)}});
    // Drops any requests the connection itself caused, so that the checks below see what the test
    // asked for.
    f.core().requests.clear();
    f.store->community = voice_community();
    // Plain auto returns a copy of the call, so this helper serves for reading. A write has to go
    // through the store, as with the count further down.
    auto call_in = [&](std::int64_t section) { return f.store->community->section(section)->call; };

    // Leaving: the reader leaves both sections that show the call; a failed leave changes nothing.
    f.store->call_leave("c1");
    expect_frame(f.sent(), R"(call_leave { call_id: "c1" })");
    f.fail("timeout");
    EXPECT_EQ(call_in(7)->count, 2u);
    // The same call again, now answered: one answer has to bring both sections from 2 people to 1,
    // leaving person "2".
    f.store->call_leave("c1");
    f.answer("typing { }");
    for (std::int64_t s : {7, 8}) {
        ASSERT_TRUE(call_in(s));
        EXPECT_EQ(call_in(s)->count, 1u);
        ASSERT_EQ(call_in(s)->people.size(), 1u);
        EXPECT_EQ(call_in(s)->people[0].id, "2");
    }
    call_in(7); // the count never goes below 0
    // Puts the count out of step with the people list, which still names "2" and no longer names
    // the reader. Another leave must not move it from 0.
    f.store->community->section(7)->call->count = 0;
    f.store->call_leave("c1");
    f.answer("call_leave { }");
    EXPECT_EQ(call_in(7)->count, 0u);

    // News of a voice call: "ended" clears the channel, a conversation id that is no number changes nothing.
    QSignalSpy changed(f.store.get(), &Store::changed);
    v1::CallInfo info;
    info.set_id("c2");
    // The conversation id is text in a call's news, so it has to be parsed before a section can be
    // looked up.
    info.set_conversation_id("9");
    info.set_state("active");
    // Here the number comes without a list of people, and the section shows 4.
    info.set_participants(4);
    f.store->voice_news(info, "updated");
    ASSERT_TRUE(call_in(9));
    EXPECT_EQ(call_in(9)->count, 4u);
    // The state inside info is still "active"; the second argument alone says that the call is
    // over.
    f.store->voice_news(info, "ended");
    EXPECT_FALSE(call_in(9));
    // Taken after the news that did change section 9, so that the comparison below covers just the
    // two that must do nothing.
    const auto revision = f.store->community_revision;
    info.set_conversation_id("abc");
    const int before = changed.count();
    f.store->voice_news(info, "updated");
    // "99" is a proper number but no section of this community, so it must be passed over like
    // "abc": no signal and no new revision.
    info.set_conversation_id("99");
    f.store->voice_news(info, "updated");
    EXPECT_EQ(changed.count(), before);
    EXPECT_EQ(f.store->community_revision, revision);

    // Entering a channel whose call the server already ended.
    auto entered = hold(f.store->voice_start(7));
    EXPECT_FALSE(f.sent().call_start().video());
    // The answer itself is well formed, but its state is "ended". The entry fails and the call
    // that section 7 was still showing is cleared, so the channel does not keep a dead call.
    f.answer(R"(call_start { call { id: "c1" conversation_id: "7" state: "ended" } })");
    EXPECT_EQ((**entered).error(), "Голосовой канал недоступен");
    EXPECT_FALSE(call_in(7));
    entered = hold(f.store->voice_start(7));
    // No participants number here either: the one listed person gives the count of 1.
    f.answer(R"(call_start { call { id: "c3" conversation_id: "7" state: "active" people { id: "1" } } })");
    EXPECT_EQ((**entered)->id, "c3");
    EXPECT_EQ(call_in(7)->count, 1u);
    entered = hold(f.store->voice_start(7));
    f.answer("typing { }");
    EXPECT_EQ((**entered).error(), "Не удалось войти в голосовой канал");
}

TEST(StorePeople, FindingFriendsChatsAndBlocking) {
    Ops f;
    f.batch({{"connection", connected(1)}});
    f.core().requests.clear();
    // Spaces around the query are cut off before it is sent.
    auto found = hold(f.store->find_people(QStringLiteral("  Vodi  ")));
    expect_frame(f.sent(), R"(search { query: "Vodi" })");
    // The reader is left out by id, 1 from the connection above, not by name.
    f.answer(R"(search { users { id: 1 name: "Я" } users { id: 4 name: "Vodi" } })");
    ASSERT_EQ((**found)->size(), 1u) << "the reader is never found";
    EXPECT_EQ((**found)->at(0).id, 4);
    // A query that is too long is shortened, not refused: 70 letters go out as 64.
    found = hold(f.store->find_people(QString(70, QChar(u'a'))));
    expect_frame(f.sent(), "search { query: \"" + std::string(64, 'a') + "\" }");
    f.answer("typing { }");
    EXPECT_EQ((**found).error(), "Не удалось найти людей");

    f.store->load_friends();
    expect_frame(f.sent(), "contacts { }");
    f.answer(
        R"(contacts { users { id: 2 name: "борис" } users { id: 1 name: "Я" } users { id: 3 name: "Vodi" }
                users { id: 4 name: "андрей" } })");
    // The list is sorted by name whatever the server's order: ids 2, 1, 3, 4 come in, the reader
    // drops out, and 3, 4, 2 remain, Latin letters before Cyrillic.
    std::vector<QString> names;
    for (const auto &p : *f.store->friends)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<QString>{"Vodi", "андрей", "борис"}));
    f.store->load_friends();
    f.fail("timeout");
    EXPECT_EQ(f.store->friends->size(), 3u) << "a failed load keeps the list";

    QSignalSpy failures(f.store.get(), &Store::failure);
    // chat_with hands back an id or nothing; the reason for nothing goes out through the failure
    // signal.
    auto chat = hold(f.store->chat_with(4));
    expect_frame(f.sent(), "create { user_id: 4 }");
    f.answer("create { conversation { id: 60 } }");
    EXPECT_EQ(**chat, 60);
    chat = hold(f.store->chat_with(4));
    f.refuse("Пользователь не принимает сообщения");
    EXPECT_FALSE(**chat);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Пользователь не принимает сообщения");
    chat = hold(f.store->chat_with(4));
    f.answer("typing { }");
    // takeLast() reads the newest signal, since the refusal before it is still in the list.
    EXPECT_EQ(failures.takeLast()[0].toString(), "Не удалось открыть диалог");

    // One method serves both directions; the flag goes into the frame and also picks the failure
    // text.
    for (bool blocked : {true, false}) {
        auto done = hold(f.store->block(4, blocked));
        expect_frame(f.sent(),
                     std::string("block { user_id: 4 blocked: ") + (blocked ? "true" : "false") + " }");
        f.fail("timeout");
        EXPECT_EQ((**done).error(), blocked ? "Не удалось заблокировать" : "Не удалось разблокировать");
    }
}

TEST(StorePrivacy, AFailureUndoesOnlyItsOwnValue) {
    Ops f;
    // A reference to the store's own settings, so each check below reads what the store holds at
    // that moment.
    auto &privacy = f.store->lists.privacy;
    auto groups = hold(f.store->set_privacy({PrivacyChange::Groups{"friends"}}));
    expect_frame(f.sent(), R"(group_privacy { value: "friends" })");
    EXPECT_EQ(privacy.groups, "friends") << "written at once";
    f.fail("timeout");
    EXPECT_EQ((**groups).error(), "Не удалось сохранить. Попробуйте ещё раз.");
    EXPECT_FALSE(privacy.groups) << "the old value (none) is back";

    groups = hold(f.store->set_privacy({PrivacyChange::Groups{"friends"}}));
    // In the answer to a change an empty value means "nothing to correct". In the answer to a
    // plain read, further down, it clears the field.
    f.answer(R"(group_privacy { group_privacy: "" })");
    EXPECT_EQ(privacy.groups, "friends") << "an empty answer keeps the written value";
    auto messages = hold(f.store->set_privacy({PrivacyChange::Messages{"friends"}}));
    f.answer(R"(message_privacy { message_privacy: "everyone" })");
    EXPECT_EQ(privacy.messages, "everyone") << "the server's value";

    // An older change fails after a newer one of the same field: the newer value stays.
    auto older = hold(f.store->set_privacy({PrivacyChange::Calls{"friends"}}));
    // The older request is taken off the list, so that the next answer goes to the newer one. Its
    // callback is kept, to be called by hand later.
    auto older_request = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    auto newer = hold(f.store->set_privacy({PrivacyChange::Calls{"nobody"}}));
    f.answer(R"(call_privacy { who_can_call: "nobody" })");
    // The older change wrote "friends", but the field now holds "nobody". Putting back the value
    // from before "friends" would lose the newer choice.
    older_request.done(std::unexpected(bridge::ChatError("timeout")));
    settle();
    // The older caller is still told of the failure, although nothing is put back.
    EXPECT_TRUE(**older ? false : true);
    EXPECT_EQ(privacy.calls, "nobody");

    // The two flags run in opposite directions: Presence carries "visible", Name carries "hidden".
    for (auto [change, frame_text] : std::vector<std::pair<PrivacyChange, std::string>>{
             {{PrivacyChange::Presence{false}}, "presence_visibility { visible: false }"},
             {{PrivacyChange::Name{true}}, "name_visibility { hidden: true }"}}) {
        // Unlike the reference above, this is a copy, and it must be taken before the call because
        // the change is written at once.
        const auto before = privacy;
        auto done = hold(f.store->set_privacy(change));
        expect_frame(f.sent(), frame_text);
        EXPECT_NE(privacy, before);
        f.refuse("Нельзя");
        EXPECT_EQ((**done).error(), "Нельзя");
        EXPECT_EQ(privacy, before);
    }

    // Set by hand, so that the empty answer has something to clear.
    privacy.calls = "friends";
    f.store->load_call_privacy();
    expect_frame(f.sent(), "call_privacy { }");
    f.answer(R"(call_privacy { who_can_call: "" })");
    EXPECT_FALSE(privacy.calls);

    // A read that comes back after a newer choice does not take it back.
    f.store->load_call_privacy();
    // Held back the same way as above, so that the read comes home after the newer choice was
    // written.
    auto read = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    auto chosen = hold(f.store->set_privacy({PrivacyChange::Calls{"nobody"}}));
    v1::ServerFrame stale;
    *stale.mutable_response() = response(R"(call_privacy { who_can_call: "everyone" })");
    // The callback takes an encoded server frame, so the late answer is wrapped and encoded by
    // hand.
    read.done(wemb_proto::encode(stale));
    settle();
    EXPECT_EQ(privacy.calls, "nobody");
    f.answer(R"(call_privacy { who_can_call: "nobody" })");
    EXPECT_TRUE(**chosen);
    EXPECT_EQ(privacy.calls, "nobody");
}

TEST(StorePrivacy, TheReadersColourAndHearing) {
    Ops f;
    // Colours are kept by reader id, so before a connection the change fails at once, without a
    // request.
    auto none = hold(f.store->set_profile_color(3));
    EXPECT_EQ((**none).error(), "Нет соединения") << "without the reader's id";
    f.batch({{"connection", connected(11)}});
    f.core().requests.clear();
    // Colours live outside the store and outlast it, so they are cleared before and after the
    // checks to keep tests apart.
    colors::forget();
    struct Case {
        std::optional<std::uint32_t> index;
        std::string frame;
        std::optional<std::int32_t> colour;
    };
    // The rows share one store and their order matters: the second clears the 3 left by the first.
    // 9 is sent but leaves no colour to look up. 1u << 31 is 2147483648, one above the signed
    // 32-bit range, and is sent as no colour at all.
    for (const auto &c : std::vector<Case>{{3, "profile_color { color: 3 }", 3},
                                           {std::nullopt, "profile_color { }", std::nullopt},
                                           {9, "profile_color { color: 9 }", std::nullopt},
                                           {1u << 31, "profile_color { }", std::nullopt}}) {
        auto done = hold(f.store->set_profile_color(c.index));
        expect_frame(f.sent(), c.frame);
        f.answer("typing { }");
        EXPECT_TRUE(**done);
        EXPECT_EQ(colors::lookup(11), c.colour) << c.frame;
    }
    auto failed = hold(f.store->set_profile_color(5));
    f.fail("timeout");
    EXPECT_EQ((**failed).error(), "Не удалось сменить цвет");
    colors::forget();

    // Hearing: written at once, put back on failure only while it still holds and the same community is open.
    f.store->change_hearing({HearingChange::Muted{true}});
    EXPECT_TRUE(f.core().requests.empty()) << "nothing without an open community";
    v1::Space space;
    space.set_id(402);
    f.store->community = Community::from(space);
    f.store->change_hearing({HearingChange::Muted{true}});
    expect_frame(f.sent(), "mute { conversation_id: 402 muted: true }");
    EXPECT_TRUE(f.store->community->is_muted);
    f.fail("timeout");
    EXPECT_FALSE(f.store->community->is_muted);

    // The field goes from its first value to "mentions" and then to "none". The older failure
    // finds "none", not its own "mentions", and leaves it. The newer failure finds its own "none"
    // and puts back "mentions", the value it replaced.
    f.store->change_hearing({HearingChange::Notify{"mentions"}});
    expect_frame(f.sent(), R"(space_edit { space_id: 402 notify: "mentions" })");
    auto older = std::move(f.core().requests.back());
    f.core().requests.pop_back();
    f.store->change_hearing({HearingChange::Notify{"none"}});
    older.done(std::unexpected(bridge::ChatError("timeout")));
    settle();
    EXPECT_EQ(f.store->community->notify, "none") << "an older failure leaves the newer value";
    f.fail("timeout");
    EXPECT_EQ(f.store->community->notify, "mentions");

    f.store->change_hearing({HearingChange::SuppressAll{true}});
    expect_frame(f.sent(), "space_edit { space_id: 402 suppress_all: true }");
    f.store->community = Community::from(space);
    // The open community is replaced by another one while the request is still out, so the failure
    // belongs to a community that is gone.
    f.store->community->id = 403;
    f.fail("timeout");
    EXPECT_TRUE(!f.store->community->suppress_all);
    f.store->change_hearing({HearingChange::SuppressRoles{true}});
    expect_frame(f.sent(), "space_edit { space_id: 403 suppress_roles: true }");
    // Only the id changes here, so the value just written is still there to be seen. A rollback
    // that did not compare ids would switch it off.
    f.store->community->id = 404;
    f.fail("timeout");
    EXPECT_TRUE(f.store->community->suppress_roles) << "another community is open: nothing is put back";
}

TEST(StoreFolders, RowsAndChanges) {
    // Conversation ids may come as numbers or as text: 5 and "7" are kept, "x" is dropped without
    // losing the folder. A missing exclude_muted reads as false.
    EXPECT_EQ(folder(Json::parse(R"({"id": "12", "name": "Учёба", "conversation_ids": [5, "7", "x", 9],
                                     "exclude_read": true})")),
              (Folder{12, QStringLiteral("Учёба"), {5, 7, 9}, false, true}));
    // The id is the one field a folder cannot do without: a fraction, no id, or a row that is no
    // object gives nothing.
    EXPECT_FALSE(folder(Json::parse(R"({"id": 3.5})")));
    EXPECT_FALSE(folder(Json::parse(R"({"name": "x"})")));
    EXPECT_FALSE(folder(Json::parse("[1]")));
    // A name or a list of the wrong type falls back to empty, and the folder stays.
    EXPECT_EQ(folder(Json::parse(R"({"id": 4, "name": 7, "conversation_ids": 5})")),
              (Folder{4, {}, {}, false, false}));

    struct Case {
        std::function<Answer<Ack>(Store &)> call;
        std::string frame;
        QString failure;
    };
    for (const auto &c : std::vector<Case>{
             {[](Store &s) {
                  // Id 0 stands for a new folder, so the frame has no folder_id. The two exclude
                  // flags are sent even when false.
                  return s.save_folder(Folder{0, QStringLiteral("Учёба"), {5, 7}, true, false});
              },
              R"(save_folder { name: "Учёба" conversation_ids: 5 conversation_ids: 7 exclude_muted: true
                 exclude_read: false })",
              "Не удалось сохранить папку"},
             {[](Store &s) {
                  return s.save_folder(Folder{12, QStringLiteral("Дом"), {}, false, true});
              },
              R"(save_folder { folder_id: 12 name: "Дом" exclude_muted: false exclude_read: true })",
              "Не удалось сохранить папку"},
             {[](Store &s) { return s.delete_folder(12); }, "delete_folder { folder_id: 12 }",
              "Не удалось удалить папку"},
             {[](Store &s) {
                  // The ids go out in the order given, since the order is the whole content of
                  // this request.
                  return s.order_folders({3, 1, 2});
              },
              "reorder_folders { ids: 3 ids: 1 ids: 2 }", "Не удалось изменить порядок"}}) {
        Ops f;
        auto done = hold(c.call(*f.store));
        expect_frame(f.sent(), c.frame);
        f.answer("typing { }");
        EXPECT_TRUE(**done) << c.frame;
        done = hold(c.call(*f.store));
        f.fail("timeout");
        EXPECT_EQ((**done).error(), c.failure);
        done = hold(c.call(*f.store));
        // The server's text wins over the row's own failure text, here for all three requests.
        f.refuse("Не больше 10 папок");
        EXPECT_EQ((**done).error(), "Не больше 10 папок");
    }
}

TEST(StoreStories, TheFeedAnAuthorAndAppCards) {
    Ops f;
    f.store->load_stories();
    expect_frame(f.sent(), "stories_feed { }");
    f.answer(R"(stories_feed { peers { user_id: 4 } users { id: 4 name: "Вика" } })");
    EXPECT_EQ(f.store->stories.size(), 1u);
    f.store->load_stories();
    f.fail("timeout");
    EXPECT_EQ(f.store->stories.size(), 1u) << "a failed load keeps the strip";
    f.store->load_stories();
    // An empty feed is a real answer, so it empties the strip, where a timeout left it alone.
    f.answer("stories_feed { }");
    EXPECT_TRUE(f.store->stories.empty());

    // The author's id goes as text in a key and value frame, so a negative one keeps its sign: -7
    // is sent as "-7".
    for (std::int64_t author : {42, -7}) {
        auto items = hold(f.store->author_stories(author));
        expect_frame(f.sent(), "stories_peer { fields { key: \"user_id\" value { string_value: \"" +
                                   std::to_string(author) + "\" } } }");
        f.answer(R"(stories_peer { stories { id: 1 } stories { id: 2 } })");
        ASSERT_TRUE(**items);
        EXPECT_EQ((**items)->size(), 2u);
    }
    auto items = hold(f.store->author_stories(42));
    f.refuse("Скрыто");
    EXPECT_FALSE(**items) << "a refusal is none, not a text";

    auto card = hold(f.store->set_app_card(90, QStringLiteral("Ход Бори"), {"b", "c"}, true));
    expect_frame(f.sent(),
                 R"(app_card { message_id: 90 text: "Ход Бори" turn: "b" turn: "c" turn_others: true })");
    f.answer("app_card { }");
    EXPECT_TRUE(**card);
    // Without a text the field is left out of the frame, not sent empty, and an empty list gives
    // no turn entries. turn_others is sent even when false.
    card = hold(f.store->set_app_card(90, std::nullopt, {}, false));
    expect_frame(f.sent(), "app_card { message_id: 90 turn_others: false }");
    f.fail("timeout");
    EXPECT_EQ((**card).error(), "Не удалось обновить карточку");
}

} // namespace
} // namespace wemb::store
