// Sending over the outbox road, the queued message's two actions, the section notice, drafts,
// scheduled messages, reports, listened marks, poll voters and the sticker library: the frames the
// scripted core gets and what the store does with its answers.
#include "model/tests/store_ops_support.hpp"

#include <QSignalSpy>

#include <set>

namespace wemb::store {
namespace {

using namespace testing;

// Takes the client ids out of a queued frame, so that the rest compares as text.
std::vector<std::string> take_ids(v1::ClientFrame &f) {
    // The ids are returned in frame order, and the frame is changed in place. Asking for a mutable
    // part creates it when it is absent, so each kind is first checked with its has_ method.
    std::vector<std::string> ids;
    auto take = [&](std::string *id) {
        ids.push_back(*id);
        id->clear();
    };
    if (f.has_send())
        take(f.mutable_send()->mutable_client_message_id());
    // An album and a forward hold one id for each item, not one for the whole frame.
    if (f.has_send_album())
        for (auto &item : *f.mutable_send_album()->mutable_items())
            take(item.mutable_client_message_id());
    if (f.has_forward_messages())
        for (auto &item : *f.mutable_forward_messages()->mutable_items())
            take(item.mutable_client_message_id());
    // A scheduled message holds an ordinary send one level down, and the id sits in there.
    if (f.has_schedule_message())
        take(f.mutable_schedule_message()->mutable_message()->mutable_client_message_id());
    return ids;
}

// Every field that kWords expects, plus a link preview, which stays out of kWords because not
// every way of sending carries it.
Words composed() {
    Words w;
    w.text = "Привет, https://example.org";
    // The first mention is of user 7, the second, with its flag set, of role 3. Offsets count
    // letters, not UTF-8 bytes: "Привет" is 6 long here, though it takes 12 bytes.
    w.mentions = {Mention{7, false, 0, 6}, Mention{3, true, 8, 2}};
    v1::TextEntity bold;
    bold.set_type("bold");
    bold.set_length(6);
    w.entities = {bold};
    w.reply_to = 41;
    w.reply_chat = 9;
    w.quote = Quote{QStringLiteral("цитата"), 0};
    w.link_preview = "https://example.org";
    return w;
}

// The fields that composed() adds inside a message. The frame's opening, its flags and its closing
// brace are left to each case, so one text serves sends, albums and scheduled messages.
constexpr auto kWords = R"(
  text: "Привет, https://example.org"
  mentions { user_id: 7 offset: 0 length: 6 }
  mentions { offset: 8 length: 2 role_id: 3 }
  entities { type: "bold" offset: 0 length: 6 }
  reply_to_id: 41 reply_to_conversation_id: 9
  quote { text: "цитата" offset: 0 })";

attach::Prepared prepared(std::string id, bool photo) {
    // The bytes name the kind, so a test can tell which file arrived. The std::string in the
    // choice is needed: with two plain literals the sum would add two pointers and not compile.
    return attach::Prepared{std::move(id), photo, "{}",
                            "bytes of " + (photo ? std::string("photo") : "clip")};
}

// Each case gets its own store and puts one entry into the outbox. Its client ids are checked and
// taken out first, and then the rest of the frame is compared as text.
TEST(StoreSending, EveryQueuedSendCarriesItsFieldsAndFreshClientIds) {
    struct Case {
        const char *what;
        std::function<Answer<Ack>(Store &)> call;
        std::string frame;
        // One id and no attachment is the usual case, so just the rows that differ give these
        // numbers.
        std::size_t ids = 1;
        std::size_t attachments = 0;
    };
    // Both flags are set so that the rows show which of them a way of sending carries: a text send
    // carries both, while an attachment keeps silent and drops no_link_preview together with the
    // card.
    Words silent = composed();
    silent.silent = true;
    silent.no_link_preview = true;
    const std::vector<Case> cases = {
        {"send with the link card and no flags", [](Store &s) { return s.send(5, composed()); },
         std::string("send { conversation_id: 5 ") + kWords + R"( link_preview: "https://example.org" })"},
        {"send with both flags", [silent](Store &s) { return s.send(5, silent); },
         std::string("send { conversation_id: 5 ") + kWords +
             R"( link_preview: "https://example.org" no_link_preview: true silent: true })"},
        {"an attachment never carries the link card",
         [silent](Store &s) { return s.send_attachment(5, silent, prepared("up-1", true)); },
         std::string("send { conversation_id: 5 ") + kWords + R"( silent: true photo_upload_id: "up-1" })", 1,
         1},
        {"a clip goes as media",
         [](Store &s) { return s.send_attachment(5, Words{}, prepared("up-2", false)); },
         R"(send { conversation_id: 5 media_upload_id: "up-2" })", 1, 1},
        {"an album: one id per item, in order",
         [](Store &s) {
             // The words stand once beside the items, not in each of them, and the link card is
             // left out here too. A photo goes into photo_upload_id, a clip into media_upload_id.
             return s.send_album(5, composed(), {prepared("a", true), prepared("b", false)});
         },
         std::string(R"(send_album { conversation_id: 5
            items { photo_upload_id: "a" } items { media_upload_id: "b" } )") +
             kWords + "}",
         2, 2},
        {"a poll",
         [](Store &s) {
             v1::PollInput poll;
             poll.set_question("Когда?");
             poll.add_options("Сейчас");
             poll.add_options("Потом");
             return s.send_poll(5, poll);
         },
         R"(send { conversation_id: 5 poll { question: "Когда?" options: "Сейчас" options: "Потом" } })"},
        {"an app with its start", [](Store &s) { return s.send_app(5, "chess", std::string("w")); },
         R"(send { conversation_id: 5 app { id: "chess" start: "w" } })"},
        {"a sticker with its reply and an empty emoji",
         [](Store &s) { return s.send_sticker_of(5, "cats", "c3", 40); },
         R"(send { conversation_id: 5 reply_to_id: 40 sticker { set: "cats" name: "c3" emoji: "" } })"},
        {"a voice note into a thread, answering one of its messages",
         [](Store &s) {
             // Thread and reply are separate fields and both are sent: 12 is the thread, 44 the
             // message answered in it. With no reply chat given, the frame names none.
             Words w;
             w.thread = 12;
             w.reply_to = 44;
             return s.send_attachment(5, w, prepared("up-3", false));
         },
         R"(send { conversation_id: 5 reply_to_id: 44 thread_id: 12 media_upload_id: "up-3" })", 1, 1},
        {"a sticker into a thread",
         [](Store &s) { return s.send_sticker_of(5, "cats", "c3", std::nullopt, 12); },
         R"(send { conversation_id: 5 sticker { set: "cats" name: "c3" emoji: "" } thread_id: 12 })"},
        {"a forward: one copy per message",
         [](Store &s) {
             // The order given is kept, not sorted: 3, 1, 2. Each copy is a new message in chat 8
             // and so needs an id of its own.
             return s.forward(8, {3, 1, 2});
         },
         R"(forward_messages { conversation_id: 8 items { message_id: 3 } items { message_id: 1 }
            items { message_id: 2 } })",
         3},
    };
    for (const auto &c : cases) {
        Ops f;
        auto outcome = hold(c.call(*f.store));
        // Queued sends go to the core's outbox, not to its requests, so no answer is scripted;
        // settle() lets the outcome arrive.
        settle();
        ASSERT_EQ(f.core().enqueued.size(), 1u) << c.what;
        auto &q = f.core().enqueued[0];
        EXPECT_EQ(q.manifest, "{}") << c.what;
        EXPECT_EQ(q.attachments.size(), c.attachments) << c.what;
        // This must come before the comparison below, because it also clears the ids, which are
        // new on each run.
        auto ids = take_ids(q.frame);
        EXPECT_EQ(ids.size(), c.ids) << c.what;
        for (const auto &id : ids)
            EXPECT_TRUE(wemb_proto::rules::is_uuid_v4(id)) << c.what << ": " << id;
        // A set drops duplicates, so equal sizes mean that no two items share an id.
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << c.what;
        expect_frame(q.frame, c.frame);
        ASSERT_TRUE(*outcome) << c.what;
        EXPECT_TRUE(**outcome) << c.what;
    }

    // The attachments reach the outbox with their files: a photo as kind 0, anything else as media.
    Ops f;
    // The outcome is not held, since this part looks at the files that were queued.
    f.store->send_album(5, Words{}, {prepared("a", true), prepared("b", false)});
    settle();
    // Files keep the album's order: the photo "a" is first and the clip "b" second, which the
    // kinds and bytes below rely on.
    const auto &files = f.core().enqueued.at(0).attachments;
    EXPECT_EQ(files[0].id, "a");
    EXPECT_EQ(files[0].kind, 0);
    EXPECT_EQ(files[1].kind, 1);
    EXPECT_EQ(files[1].bytes, "bytes of clip");
}

TEST(StoreSending, ARefusedSendIsShownAndHandedBack) {
    Ops f;
    QSignalSpy failures(f.store.get(), &Store::failure);
    // Two sends of the same words are two messages.
    f.store->send(5, composed());
    f.store->send(5, composed());
    settle();
    ASSERT_EQ(f.core().enqueued.size(), 2u);
    // The ids must differ although the words are equal; with one shared id the two could not be
    // told apart.
    EXPECT_NE(f.core().enqueued[0].frame.send().client_message_id(),
              f.core().enqueued[1].frame.send().client_message_id());

    for (const char *text : {"В очереди уже пять сообщений. Отправьте или уберите одно из них.",
                             "Слишком много или слишком мало сообщений сразу.", "Отправка остановлена."}) {
        // The scripted core turns down what it is given for as long as this text is set, so it has
        // to be reset before anything can be queued again.
        f.core().refusal = text;
        auto outcome = hold(f.store->send(5, composed()));
        settle();
        ASSERT_TRUE(*outcome);
        EXPECT_EQ((*outcome)->error(), text) << "the composer gets the text to give the words back";
        // Taking the signal off the list empties it on each turn, so the album below is the first
        // one counted.
        EXPECT_EQ(failures.takeLast()[0].toString(), text);
    }
    f.core().refusal = "Слишком много или слишком мало сообщений сразу.";
    auto album = hold(f.store->send_album(5, Words{}, {prepared("a", true)}));
    settle();
    EXPECT_EQ((*album)->error(), "Слишком много или слишком мало сообщений сразу.");
    // One signal for the whole album, not one for each item.
    EXPECT_EQ(failures.count(), 1);
    // An album's request names no thread: one meant for a thread is refused, not put in the chat.
    f.core().refusal.reset();
    // Remembered before the call, so that the check does not depend on how many entries the steps
    // above left behind.
    const std::size_t queued = f.core().enqueued.size();
    Words threaded;
    threaded.thread = 12;
    auto stray = hold(f.store->send_album(5, threaded, {prepared("a", true), prepared("b", true)}));
    settle();
    EXPECT_EQ(f.core().enqueued.size(), queued);
    ASSERT_TRUE(*stray);
    EXPECT_FALSE(**stray);
    // The count goes from 1 to 2: this refusal, made by the store and not by the outbox, is shown
    // in the same way.
    EXPECT_EQ(failures.count(), 2);

    // Without a core nothing is queued, and the send is refused all the same.
    Fixture none;
    QSignalSpy quiet(none.store.get(), &Store::failure);
    auto early = hold(none.store->send(5, composed()));
    ASSERT_TRUE(*early);
    EXPECT_EQ((*early)->error(), "Нет соединения");
    EXPECT_EQ(quiet.count(), 1);
}

TEST(StoreSending, InAThreadWithOrWithoutFormatting) {
    Ops f;
    QSignalSpy failures(f.store.get(), &Store::failure);
    // The thread is not an argument but whatever the store has open, so with none open there is no
    // place to send to.
    auto outcome = hold(f.store->send_in_thread(QStringLiteral("**жирный**")));
    settle();
    EXPECT_TRUE(f.core().enqueued.empty()) << "no open thread, nothing sent";
    EXPECT_FALSE(**outcome);
    EXPECT_EQ(failures.count(), 1);

    // 70 is the conversation and 12 the thread in it; send_in_thread puts both into the frame.
    f.store->open_thread(70, 12);
    f.store->send_in_thread(QStringLiteral("**жирный**"));
    settle();
    ASSERT_EQ(f.core().enqueued.size(), 1u);
    // A copy, so taking out the ids does not touch the entry in the queue.
    auto plain = f.core().enqueued[0].frame;
    take_ids(plain);
    expect_frame(plain, R"(send { conversation_id: 70 text: "**жирный**" thread_id: 12 })");

    // The marks are turned into entities once the server lists "formatting". Before that the
    // asterisks go out as they were typed, as the frame above shows.
    f.batch({{"connection", connected(1, Json::array({"formatting"}))}});
    f.store->send_in_thread(QStringLiteral("**жирный**"));
    settle();
    // The queue still holds the plain message at 0, so the formatted one is at 1.
    auto formatted = f.core().enqueued.at(1).frame;
    take_ids(formatted);
    Words typed;
    typed.text = "**жирный**";
    // The expected text and entities come from the same function the composer's words go through,
    // so this test checks that they reach the frame. The assertion below makes sure that something
    // was converted.
    const auto marked = Words::formatted(typed, true);
    v1::ClientFrame wanted;
    wanted.mutable_send()->set_conversation_id(70);
    wanted.mutable_send()->set_text(marked.text);
    wanted.mutable_send()->set_thread_id(12);
    for (const auto &e : marked.entities)
        *wanted.mutable_send()->add_entities() = e;
    ASSERT_EQ(marked.text, "жирный") << "the markdown marks became an entity";
    expect_frame(formatted, shown(wanted));
}

TEST(StoreSending, QueuedEntriesAndTheSectionNotice) {
    Ops f;
    QSignalSpy failures(f.store.get(), &Store::failure);
    // The outbox knows these actions as "retry" and "remove", with the key of the entry. When they
    // go through, nothing is shown.
    f.store->send_again("k1");
    f.store->take_back("k2");
    settle();
    EXPECT_EQ(f.core().outbox,
              (std::vector<std::pair<std::string, std::string>>{{"retry", "k1"}, {"remove", "k2"}}));
    EXPECT_EQ(failures.count(), 0);
    // A retry gives no outcome to its caller here, so a refusal is told through the signal.
    f.core().refusal = "Отправка остановлена.";
    f.store->send_again("k1");
    settle();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Отправка остановлена.");

    // Without a section there is nothing to tell the server, and no frame is made.
    f.store->send_watch(std::nullopt, true);
    EXPECT_TRUE(f.core().requests.empty());
    f.store->send_watch(31, true);
    expect_frame(f.sent(), "section_watch { conversation_id: 31 watching: true }");
    // The store remembers the section as soon as the notice is sent; no answer has been given
    // here.
    EXPECT_EQ(f.store->watched_section, 31);
    // Switching off leaves the flag out of the frame, since false is its default, and the store
    // forgets the section.
    f.store->send_watch(31, false);
    expect_frame(f.sent(), "section_watch { conversation_id: 31 }");
    EXPECT_FALSE(f.store->watched_section);
}

TEST(StoreScheduling, DraftsAndScheduledMessages) {
    Ops f;
    // An empty draft is handed on like any other text; it is not skipped.
    f.store->save_draft(5, QString());
    f.store->save_draft(5, QStringLiteral("черновик"));
    EXPECT_EQ(f.core().drafts, (std::vector<std::pair<std::int64_t, std::string>>{{5, ""}, {5, "черновик"}}));

    // Of these two flags the scheduled frame keeps silent alone. The link card and no_link_preview
    // are left out.
    Words w = composed();
    w.silent = true;
    w.no_link_preview = true;
    auto scheduled = hold(f.store->schedule(5, w, 1'900'000'000));
    auto sent = f.sent();
    // The id must be checked before take_ids() clears it.
    ASSERT_TRUE(wemb_proto::rules::is_uuid_v4(sent.schedule_message().message().client_message_id()));
    take_ids(sent);
    expect_frame(sent, std::string("schedule_message { message { conversation_id: 5 ") + kWords +
                           " silent: true } send_at: 1900000000 }");
    f.answer("schedule_message { }");
    EXPECT_TRUE(**scheduled);

    auto listed = hold(f.store->scheduled_messages(5));
    expect_frame(f.sent(), "scheduled_messages { conversation_id: 5 }");
    // The list keeps the server's order: id 2 comes first although it is the larger one.
    f.answer(R"(scheduled_messages { messages { id: 2 text: "a" } messages { id: 1 text: "b" } })");
    ASSERT_TRUE(**listed);
    EXPECT_EQ((**listed)->size(), 2u);
    EXPECT_EQ((**listed)->at(0).id(), 2);
    listed = hold(f.store->scheduled_messages(5));
    // The list has to be in the answer, so a frame of another kind is a failure here.
    f.answer("typing { }");
    EXPECT_EQ((**listed).error(), "Не удалось загрузить отложенные сообщения.");

    auto moved = hold(f.store->reschedule(5, 9, 1'900'000'500));
    expect_frame(f.sent(), "scheduled_edit { conversation_id: 5 message_id: 9 send_at: 1900000500 }");
    f.refuse("Слишком рано");
    EXPECT_EQ((**moved).error(), "Слишком рано");

    // The flag picks the request and its failure text: true sends now, false deletes.
    auto now = hold(f.store->scheduled_now_or_never(5, 9, true));
    expect_frame(f.sent(), "scheduled_send_now { conversation_id: 5 ids: 9 }");
    f.fail("timeout");
    EXPECT_EQ((**now).error(), "Не удалось отправить сообщение.");
    auto never = hold(f.store->scheduled_now_or_never(5, 9, false));
    expect_frame(f.sent(), "scheduled_delete { conversation_id: 5 ids: 9 }");
    f.fail("timeout");
    EXPECT_EQ((**never).error(), "Не удалось удалить сообщение.");
}

// A report counts as sent when the answer is a report with reported set to true. An answer of
// another kind fails, unlike the calls that return a plain Ack.
TEST(StoreReports, OnlyATakenReportIsReportedAsSent) {
    struct Case {
        const char *what;
        std::function<void(Ops &)> answer;
        // Each row fills one of the two; the empty one means that its signal must not come at all.
        std::optional<QString> done, failure;
    };
    const std::vector<Case> cases = {
        {"taken", [](Ops &f) { f.answer("report { reported: true }"); },
         QStringLiteral("Жалоба отправлена. Её рассмотрят в течение суток."), std::nullopt},
        {"answered as not reported", [](Ops &f) { f.answer("report { reported: false }"); }, std::nullopt,
         QStringLiteral("Не удалось отправить жалобу")},
        {"refused", [](Ops &f) { f.refuse("Уже отправлено"); }, std::nullopt,
         QStringLiteral("Уже отправлено")},
        {"no answer", [](Ops &f) { f.fail("timeout"); }, std::nullopt,
         QStringLiteral("Не удалось отправить жалобу")},
        {"another answer", [](Ops &f) { f.answer("typing { }"); }, std::nullopt,
         QStringLiteral("Не удалось отправить жалобу")},
    };
    for (const auto &c : cases) {
        Ops f;
        QSignalSpy done(f.store.get(), &Store::done);
        QSignalSpy failures(f.store.get(), &Store::failure);
        // When a message is given, its id alone goes into the frame and conversation 5 is left
        // out. Without a message, as at the end of this test, the conversation is named instead.
        f.store->complain(44, 5, "spam");
        expect_frame(f.sent(), R"(report { message_id: 44 reason: "spam" })");
        c.answer(f);
        EXPECT_EQ(done.count(), c.done ? 1 : 0) << c.what;
        EXPECT_EQ(failures.count(), c.failure ? 1 : 0) << c.what;
        if (c.done) {
            EXPECT_EQ(done[0][0].toString(), *c.done);
        }
        if (c.failure) {
            EXPECT_EQ(failures[0][0].toString(), *c.failure) << c.what;
        }
    }
    Ops f;
    f.store->complain(std::nullopt, 5, "fraud");
    expect_frame(f.sent(), R"(report { conversation_id: 5 reason: "fraud" })");
}

TEST(StoreReports, ListenedMarksOnlyForOthersUnheardMessages) {
    Ops f;
    // Gives the store the reader's id, which it needs to tell the reader's own messages from those
    // of others.
    f.batch({{"connection", connected(1)}});
    Message m;
    m.id = 30;
    m.sender_id = 2;
    f.store->mark_listened(m);
    expect_frame(f.sent(), "voice_listened { message_id: 30 }");
    f.core().requests.clear();
    // Three copies of a message that would be reported, each spoiled in one field: sent by the
    // reader, already heard, or with id 0, which names no message.
    Message mine = m, heard = m, unsent = m;
    mine.sender_id = 1;
    heard.listened = true;
    unsent.id = 0;
    for (const auto &skip : {mine, heard, unsent})
        f.store->mark_listened(skip);
    EXPECT_TRUE(f.core().requests.empty());
}

TEST(StorePolls, VotersPagesAndTheLargestOption) {
    Ops f;
    // The option is sent as a signed 32-bit number: 2147483648 is the first value that does not
    // fit and gives nothing, with no request made. 2147483647 is the last that does.
    EXPECT_FALSE(f.store->poll_voters(5, 2147483648u, std::nullopt));
    auto page = f.store->poll_voters(5, 2147483647u, std::string("c1"));
    ASSERT_TRUE(page);
    // There are two layers here: the outer optional says whether a request was made, and the
    // answer inside it arrives later.
    auto got = hold(*page);
    expect_frame(f.sent(), R"(poll_voters { message_id: 5 option: 2147483647 cursor: "c1" })");
    f.answer(
        R"(poll_voters { users { id: 3 name: "Аня" } users { id: 4 name: "Боря" } next_cursor: "c2" count: 9 })");
    ASSERT_TRUE(*got && **got);
    EXPECT_EQ((**got)->people, (std::vector<std::pair<std::int64_t, QString>>{{3, "Аня"}, {4, "Боря"}}));
    EXPECT_EQ((**got)->next_cursor, "c2");

    // Option 0 and a missing cursor are both left out of the frame, so the first page of the first
    // option names just the message.
    auto refused = hold(*f.store->poll_voters(5, 0, std::nullopt));
    expect_frame(f.sent(), "poll_voters { message_id: 5 }");
    f.refuse("Голоса скрыты");
    ASSERT_TRUE(*refused);
    EXPECT_FALSE(**refused) << "a refusal gives no page, not a text";

    // Without a core there is no one to ask, and the caller learns it at once from the empty
    // result.
    Fixture none;
    EXPECT_FALSE(none.store->poll_voters(5, 0, std::nullopt));
}

TEST(StoreStickers, TheLibraryAndItsSets) {
    Ops f;
    EXPECT_FALSE(f.store->panel_sets) << "not loaded is not the same as empty";
    f.store->load_sticker_library();
    EXPECT_TRUE(f.core().requests.empty()) << "a server without sticker sets is never asked";
    // The connection lists what the server can do, and "sticker_sets" opens the library requests.
    f.batch({{"connection", connected(1, Json::array({"sticker_sets"}))}});

    f.store->load_sticker_library();
    expect_frame(f.sent(), "sticker_library { }");
    f.answer(R"(sticker_library { sets { set: "cats" title: "Коты" } archived { set: "old" }
                favorites { set: "cats" id: "s1" } })");
    ASSERT_TRUE(f.store->panel_sets);
    ASSERT_EQ(f.store->panel_sets->size(), 1u) << "archived sets are not kept";
    EXPECT_EQ(f.store->favorite_stickers.size(), 1u);

    // The second argument tells whether the sticker is a favourite now, and the frame asks for the
    // opposite: false sends "on" as true, true sends it as false.
    f.store->favorite_sticker("s2", false);
    expect_frame(f.sent(), R"(sticker_favorite { fields { key: "on" value { bool_value: true } }
                              fields { key: "sticker" value { string_value: "s2" } } })");
    // The answer brings the whole library, which replaces both lists: the sets go from 1 to 2, and
    // so do the favourites.
    f.answer(R"(sticker_favorite { sets { set: "cats" } sets { set: "dogs" } favorites { id: "s1" }
                favorites { id: "s2" } })");
    EXPECT_EQ(f.store->panel_sets->size(), 2u);
    EXPECT_EQ(f.store->favorite_stickers.size(), 2u);
    QSignalSpy failures(f.store.get(), &Store::failure);
    f.store->favorite_sticker("s2", true);
    expect_frame(f.sent(), R"(sticker_favorite { fields { key: "on" value { bool_value: false } }
                              fields { key: "sticker" value { string_value: "s2" } } })");
    // The text follows the direction asked for, here taking the sticker out.
    f.fail("timeout");
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось убрать из избранного");

    // Keeping a set reloads the library only after the server took the change.
    auto kept = hold(f.store->keep_sticker_set("dogs", true));
    expect_frame(f.sent(), R"(sticker_library_add { fields { key: "set" value { string_value: "dogs" } } })");
    // This number includes the request still waiting. The refusal takes that one off, so one less
    // means that no reload was added.
    const auto waiting = f.core().requests.size();
    f.refuse("Слишком много наборов");
    EXPECT_EQ((**kept).error(), "Слишком много наборов");
    EXPECT_EQ(f.core().requests.size(), waiting - 1) << "no reload after a refusal";
    kept = hold(f.store->keep_sticker_set("dogs", false));
    expect_frame(f.sent(),
                 R"(sticker_library_remove { fields { key: "set" value { string_value: "dogs" } } })");
    f.answer("sticker_library_remove { }");
    EXPECT_TRUE(**kept);
    // The reload is sent after the answer to the removal, so it is now the newest request.
    expect_frame(f.sent(), "sticker_library { }");

    auto set = hold(f.store->sticker_set("cats"));
    expect_frame(f.sent(), R"(sticker_set { fields { key: "set" value { string_value: "cats" } } })");
    f.answer("typing { }");
    EXPECT_EQ((**set).error(), "Набор недоступен");

    auto mine = hold(f.store->my_sticker_sets());
    expect_frame(f.sent(), "sticker_sets_mine { }");
    // Of each set the id and the title are kept; the limit is not part of the result.
    f.answer(R"(sticker_sets_mine { sets { set: "my1" title: "Мои" } limit: 10 })");
    ASSERT_TRUE(**mine);
    EXPECT_EQ(***mine, (std::vector<std::pair<std::string, QString>>{{"my1", "Мои"}}));
}

} // namespace
} // namespace wemb::store
