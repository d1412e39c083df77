// The chat list's actions, navigation and search, threads, and media (shared items, pictures, clips,
// voice messages and saved files), each once through the real core over the demo server: its success
// in the store, the database and the world, and one refusal.
#include "model/tests/store_table_support.hpp"

namespace wemb::store::table {
namespace {

// Hands an empty frame to fill and returns it, so that a change can be written inline as the
// argument of perform. fill has run by the time this returns, so it may capture the caller's
// locals by reference.
v1::ClientFrame chat_frame(std::function<void(v1::ClientFrame &)> fill) {
    v1::ClientFrame op;
    fill(op);
    return op;
}

// A message whose file card names a media object the world does not have.
Message missing_file(const Message &like) {
    // Works on a copy, so the shown message keeps its own card. The message passed in must have a
    // file card, because the card is written through without a check; the callers pass 836 and
    // 837, whose cards the play_clip setup has already read.
    Message m = like;
    m.file_card->id = QStringLiteral("no-such-file");
    // With the id cleared as well, the copy no longer names the message it was taken from.
    m.id = 0;
    return m;
}

// The rows share one bench and build on what earlier rows left behind: archive looks for the loss
// of the pin set by the first row, scrolled needs the history that open loaded, go_to_end undoes
// the jump, and retry brings back the chat that delete_conversation removed. Moving a row can
// break the ones after it.
TEST(StoreTable, Chats) {
    Bench b;
    // Handed to perform as the text for a failed change. The refusals below expect "Диалог
    // недоступен." instead, so they also show that the specific reason is not replaced by this
    // general one.
    const auto failure = QStringLiteral("Не удалось изменить чат");
    // A change of the chat list as the sidebar makes it, refused for a chat that does not exist.
    auto change = [&](std::function<void(v1::ClientFrame &, std::int64_t)> fill) {
        // fill is copied into the returned call because the parameter is gone once change returns,
        // long before the row runs. failure is a local of the test and outlives the rows, so a
        // reference to it is enough.
        return [&, fill](Bench &b) {
            // chat_frame takes a filler of one argument, so the chat is bound here. The same
            // filler then serves both sides of a row: change gives it kStudy and refused gives it
            // kNoChat.
            b.s.perform(chat_frame([&](v1::ClientFrame &op) { fill(op, kStudy); }), failure);
            // Nothing is learned from perform itself at this point; whether the change took is
            // read from the row's state and stored checks.
            return Said::done();
        };
    };
    auto refused = [&](std::function<void(v1::ClientFrame &, std::int64_t)> fill) {
        return [&, fill](Bench &b) {
            // The change is passed as a callable and not made beforehand, so that heard decides
            // when it happens.
            return b.heard(
                [&] { b.s.perform(chat_frame([&](v1::ClientFrame &op) { fill(op, kNoChat); }), failure); });
        };
    };
    // The chat is a parameter so that one filler can be used for the success and the refusal.
    // mutable_pin() creates the payload on its first call and returns the same one on the second,
    // so both setters fill one message.
    auto pin = [](v1::ClientFrame &op, std::int64_t chat) {
        op.mutable_pin()->set_conversation_id(chat);
        op.mutable_pin()->set_pinned(true);
    };
    auto mute = [](v1::ClientFrame &op, std::int64_t chat) {
        op.mutable_mute()->set_conversation_id(chat);
        op.mutable_mute()->set_muted(true);
    };
    // This sets a flag that is separate from the count of unread messages: its row checks
    // marked_unread, while read_all checks unread.
    auto unread = [](v1::ClientFrame &op, std::int64_t chat) {
        op.mutable_mark_unread()->set_conversation_id(chat);
        op.mutable_mark_unread()->set_unread(true);
    };
    // The frame says nothing about the pin. That archiving also unpins the chat is an effect the
    // row has to observe, not something asked for here.
    auto archive = [](v1::ClientFrame &op, std::int64_t chat) {
        op.mutable_archive()->set_conversation_id(chat);
        op.mutable_archive()->set_archived(true);
    };
    // Written by the setup of scrolled and read by its state check. It is declared outside the
    // rows because their lambdas hold a reference to it until run is over.
    std::int64_t oldest = 0;
    std::uint64_t generation = 0;
    // Designated initialisers must follow the order in which Row declares its fields: op, setup,
    // call, state, stored, world, refuse, why. A field can be left out, as say_typing does with
    // all but its call, but not moved.
    const std::vector<Row> rows = {
        {.op = "perform (pin)",
         .call = change(pin),
         .state = [&](Bench &b) { return b.row(kStudy).is_pinned; },
         .stored = [](Db &db) { return db.chat(kStudy).is_pinned(); },
         .refuse = refused(pin),
         .why = "Диалог недоступен."},
        {.op = "perform (mute)",
         .call = change(mute),
         .state = [&](Bench &b) { return b.row(kStudy).is_muted; },
         .stored = [](Db &db) { return db.chat(kStudy).is_muted(); },
         .refuse = refused(mute),
         .why = "Диалог недоступен."},
        {.op = "perform (mark_unread)",
         .call = change(unread),
         .state = [&](Bench &b) { return b.row(kStudy).marked_unread; },
         .stored = [](Db &db) { return db.chat(kStudy).marked_unread(); },
         .refuse = refused(unread),
         .why = "Диалог недоступен."},
        {.op = "perform (archive)",
         .call = change(archive),
         .state = [&](Bench &b) { return b.row(kStudy).is_archived && !b.row(kStudy).is_pinned; },
         .stored =
             [](Db &db) {
                 // One copy of the chat serves both tests, so the two flags come from the same
                 // read. The first row left kStudy pinned, which is what gives the second test its
                 // meaning.
                 auto c = db.chat(kStudy);
                 return c.is_archived() && !c.is_pinned();
             },
         .refuse = refused(archive),
         .why = "Диалог недоступен."},
        // The demo takes a read mark for any chat.
        {.op = "perform (read_all)",
         .call =
             [&](Bench &b) {
                 // Built without change, which would always fill in kStudy; this row is about
                 // kRowan.
                 b.s.perform(chat_frame([](v1::ClientFrame &op) {
                                 op.mutable_read_all()->set_conversation_id(kRowan);
                             }),
                             failure);
                 return Said::done();
             },
         .state = [](Bench &b) { return b.row(kRowan).id == kRowan && b.row(kRowan).unread == 0; },
         .stored = [](Db &db) { return db.has_chat(kRowan) && db.chat(kRowan).unread() == 0; }},
        {.op = "perform (delete_conversation)",
         .setup = [](Bench &b) { EXPECT_TRUE(until([&] { return b.db.has_chat(203); }, kBound)); },
         .call =
             [&](Bench &b) {
                 // The setup has waited until chat 203 is in the database, since its absence
                 // afterwards would otherwise prove nothing. From here on the chat is missing for
                 // the later rows, until retry.
                 b.s.perform(chat_frame([](v1::ClientFrame &op) {
                                 op.mutable_delete_conversation()->set_conversation_id(203);
                             }),
                             failure);
                 return Said::done();
             },
         .state = [](Bench &b) { return b.s.lists.find_chat(203) == nullptr; },
         .stored = [](Db &db) { return !db.has_chat(203) && db.last(203).id() == 0; },
         .refuse = refused([](v1::ClientFrame &op, std::int64_t chat) {
             // The chat comes from refused and is kNoChat, so the refusal does not depend on
             // whether 203 has already been deleted.
             op.mutable_delete_conversation()->set_conversation_id(chat);
         }),
         .why = "Диалог недоступен."},
        // An unknown chat opens empty; nothing refuses it.
        {.op = "open",
         .call = runs([](Store &s) { s.open(kStudy); }),
         .state = [](Bench &b) { return b.s.lists.history_chat == kStudy && !b.s.lists.messages.empty(); },
         .stored = [](Db &db) { return db.has_message(kStudy, 742); }},
        {.op = "scrolled",
         .setup =
             [&](Bench &b) {
                 // Both conditions matter: without older history there is nothing for the scroll
                 // to fetch, and front() below needs a list that is not empty.
                 EXPECT_TRUE(
                     until([&] { return b.s.lists.has_older && !b.s.lists.messages.empty(); }, kBound));
                 // Older messages go in front, so a smaller id at the front afterwards shows that
                 // another page has come.
                 oldest = b.s.lists.messages.front().id;
             },
         .call = runs([](Store &s) { s.scrolled(0, true); }),
         .state = [&](Bench &b) { return b.s.lists.messages.front().id < oldest && !b.s.loading_older; },
         .stored = [](Db &db) { return db.has_message(kStudy, 700); }},
        {.op = "jump",
         .call = runs([](Store &s) { s.jump(kStudy, 701); }),
         .state =
             [](Bench &b) { return b.s.highlight == std::optional<std::int64_t>(701) && b.s.scrolled_away; },
         .refuse = [](Bench &b) { return b.heard([&] { b.s.jump(kStudy, 12345); }); },
         .why = "Этого сообщения больше нет"},
        {.op = "go_to_end",
         .call = runs([](Store &s) { s.go_to_end(); }),
         .state =
             [](Bench &b) {
                 // The jump before this left scrolled_away set, so finding it cleared is the work
                 // of go_to_end. The id is compared before the count, because an unread count of
                 // zero says little unless the row is known to be the right chat's.
                 return b.s.following && !b.s.scrolled_away && b.row(kStudy).id == kStudy &&
                        b.row(kStudy).unread == 0;
             },
         .stored = [](Db &db) { return db.has_chat(kStudy) && db.chat(kStudy).unread() == 0; },
         .world = [](World &w) { return w.find_conversation(kStudy)->read_id() == 742; }},
        // The store keeps a query within what the server takes: neither search is refused.
        {.op = "search (one chat)",
         .call = runs([](Store &s) { s.search(false, kStudy, QStringLiteral("методичк"), false); }),
         .state =
             [](Bench &b) {
                 // f is empty while there is no search, so it is tested first. The count of eight
                 // rests on the demo's texts in kStudy and can change with them.
                 const auto &f = b.s.chat_search;
                 return f && !f->loading && !f->failed && f->hits.size() == 8;
             }},
        {.op = "search (all chats)",
         .call = runs([](Store &s) { s.search(true, 0, QStringLiteral("методичк"), false); }),
         .state =
             [](Bench &b) {
                 // One hit in kGroup is enough to show that the search went beyond a single chat,
                 // and it leaves the row independent of the total.
                 const auto &f = b.s.all_search;
                 return f && !f->loading && !f->failed &&
                        std::any_of(f->hits.begin(), f->hits.end(),
                                    [](const Hit &h) { return h.chat == kGroup; });
             }},
        // Typing is for the peers: the store leaves out its own mark coming back, and nothing refuses it.
        {.op = "say_typing", .call = runs([](Store &s) { s.say_typing(kStudy, true); })},
        {.op = "compose_link",
         .call = runs(
             [](Store &s) { s.compose_link(kStudy, QStringLiteral("смотри https://example.org/schedule")); }),
         .state =
             [](Bench &b) {
                 // The address has to be picked out of the words typed around it, and its card has
                 // to have arrived; the url alone would not show the second.
                 const auto &l = b.s.composer_link;
                 return l && l->url == QStringLiteral("https://example.org/schedule") && l->card.has_value();
             }},
        {.op = "network_update",
         .call =
             [](Bench &b) {
                 // The two calls differ only in their second argument: the store stays online
                 // throughout and has to end up ready and connected again.
                 b.s.network_update(true, 1);
                 b.s.network_update(true, 2);
                 return Said::done();
             },
         .state =
             [](Bench &b) { return b.s.online && b.s.ready && b.s.lists.connection.state == "connected"; }},
        // Last: the core opened again over the same database meets a new demo world.
        {.op = "retry",
         .call =
             [&](Bench &b) {
                 // Taken just before the retry, because the state check compares the new
                 // generation with it.
                 generation = b.s.generation;
                 b.s.retry();
                 return Said::done();
             },
         .state =
             [&](Bench &b) {
                 // Exactly one step up: a core opened twice for one retry would fail here. Chat
                 // 203 was deleted by an earlier row, so finding it shows that the store has met
                 // the new world.
                 return b.s.generation == generation + 1 && b.s.ready && b.s.lists.find_chat(203);
             },
         .stored = [](Db &db) { return db.has_chat(203); }},
    };
    run(b, rows);
}

// Two threads are used. 951 in chat 413 comes with the demo and serves the listing and loading
// rows; 961 in kGeneral is made by create_thread and then used by send_in_thread, edit_thread and
// thread_chat_changed, which therefore have to stay after it.
TEST(StoreTable, Threads) {
    Bench b;
    const QString vote = QStringLiteral("Голосую за «Кодовые имена»");
    // Reduces a thread to its message ids, so that one comparison covers which messages are there,
    // how many, and in what order.
    auto ids = [](const threads::Open &t) {
        std::vector<std::int64_t> out;
        for (const auto &m : t.messages)
            out.push_back(m.id);
        return out;
    };
    const std::vector<Row> rows = {
        // A chat without threads lists none: nothing refuses a listing.
        {.op = "load_threads",
         .call = runs([](Store &s) { s.load_threads(413, false); }),
         .state =
             [](Bench &b) {
                 // The size is tested before front(), which must not be called on an empty list.
                 const auto &l = b.s.thread_list;
                 return l && l->state == threads::Load::Ready && l->items.size() == 1 &&
                        l->items.front().first.root == 951;
             }},
        {.op = "open_thread",
         .call = runs([](Store &s) { s.open_thread(413, 951); }),
         .state =
             [&](Bench &b) {
                 // The root message comes first and the replies follow it: 951, then 955 and 956.
                 return b.s.thread && b.s.thread->state == threads::Load::Ready &&
                        ids(*b.s.thread) == std::vector<std::int64_t>{951, 955, 956};
             },
         .refuse =
             [](Bench &b) {
                 // The failure shows in the state of the opened thread and not in words, hence
                 // quiet and the empty why. The failed thread takes the place of 951, which is why
                 // the next row opens 951 again in its setup.
                 b.s.open_thread(413, 12345);
                 return quiet([&] { return b.s.thread && b.s.thread->state == threads::Load::Failed; });
             },
         .why = ""},
        {.op = "load_thread",
         .setup = [](Bench &b) { b.s.open_thread(413, 951); },
         .call = runs([](Store &s) { s.load_thread(); }),
         .state =
             [](Bench &b) {
                 // load_thread names no thread and works on the open one, so the root is checked
                 // to be still 951.
                 return b.s.thread && b.s.thread->state == threads::Load::Ready && b.s.thread->root == 951;
             }},
        {.op = "create_thread",
         .setup = [](Bench &b) { b.show(kGeneral); },
         .call =
             [](Bench &b) { return said(b.s.create_thread(kGeneral, 961, QStringLiteral("Выбор игры"))); },
         .state =
             [](Bench &b) {
                 // Creating a thread also opens it and adds its summary, filed under the id of the
                 // root message. The refusal asks for a thread on the same message 961, so it only
                 // works once this creation has succeeded.
                 return b.s.thread && b.s.thread->root == 961 && b.s.thread->state == threads::Load::Ready &&
                        b.s.thread_summaries.at(961).title == QStringLiteral("Выбор игры");
             },
         .world = [](World &w) { return w.threads.contains(961); },
         .refuse = [](Bench &b) { return said(b.s.create_thread(kGeneral, 961, QStringLiteral("Снова"))); },
         .why = "У этого сообщения уже есть ветка."},
        // A thread's messages stay out of the chat's stored history; the outbox lets go of the entry.
        {.op = "send_in_thread",
         .call = [&](Bench &b) { return said(b.s.send_in_thread(vote)); },
         .state =
             [&](Bench &b) {
                 // The two messages are the root 961 and the vote just sent. The queue has to be
                 // empty too, since an entry still in it has not been let go by the outbox.
                 const auto &t = b.s.thread;
                 return t && t->messages.size() == 2 && t->messages.back().text == vote &&
                        t->messages.back().thread_id == 961 && b.s.lists.queue.empty();
             },
         .stored = [](Db &db) { return db.queue().empty(); },
         .refuse =
             [&](Bench &b) {
                 // The lock is set directly in the demo world. It stays on after this row, and
                 // edit_thread takes it off again.
                 b.change_world([](World &w) { w.threads[961].locked = true; });
                 return b.outboxed(b.s.send_in_thread(vote));
             },
         .why = "Ветка закрыта."},
        {.op = "edit_thread",
         .call =
             [](Bench &b) {
                 v1::ThreadEditRequest change;
                 change.set_title("Игра на пятницу");
                 // Undoes the lock left by the refusal of send_in_thread, so the world check for
                 // an unlocked thread tests a real change.
                 change.set_locked(false);
                 b.s.edit_thread(kGeneral, 961, change);
                 return Said::done();
             },
         .state =
             [](Bench &b) { return b.s.thread_summaries.at(961).title == QStringLiteral("Игра на пятницу"); },
         .world =
             [](World &w) { return w.threads[961].title == "Игра на пятницу" && !w.threads[961].locked; },
         // The server's "Ветка не найдена." gives way to the store's own text.
         .refuse =
             [](Bench &b) {
                 v1::ThreadEditRequest change;
                 change.set_title("Нет такой");
                 // No answer is taken from edit_thread, so its refusal has to be caught by heard;
                 // create_thread's comes in the answer passed to said.
                 return b.heard([&] { b.s.edit_thread(kGeneral, 12345, change); });
             },
         .why = "Не удалось изменить ветку"},
        // A message that came into the open thread without a push: the change of its chat reloads it.
        {.op = "thread_chat_changed",
         .setup =
             [](Bench &b) {
                 // The id and the time are taken from the world itself, so the message is the
                 // newest one and belongs at the end of the thread, where the state check looks
                 // for it.
                 b.change_world([](World &w) {
                     v1::Message m;
                     m.set_id(w.next_id());
                     m.set_conversation_id(kGeneral);
                     m.set_sender_id(102);
                     m.set_text("Я принесу «Каркассон» тоже");
                     m.set_created_at(w.now());
                     // Without the thread id this would be an ordinary message of kGeneral, and
                     // reloading the thread would not bring it.
                     m.set_thread_id(961);
                     w.append(std::move(m));
                 });
             },
         .call = runs([](Store &s) { s.thread_chat_changed(kGeneral); }),
         .state =
             [](Bench &b) {
                 return b.s.thread &&
                        b.s.thread->messages.back().text == QStringLiteral("Я принесу «Каркассон» тоже");
             }},
        {.op = "send_watch",
         .call = runs([](Store &s) { s.send_watch(kGeneral, true); }),
         .state = [](Bench &b) { return b.s.watched_section == std::optional<std::int64_t>(kGeneral); },
         .world = [](World &w) { return w.watched.contains(kGeneral); }},
    };
    run(b, rows);
}

TEST(StoreTable, Media) {
    Bench b;
    // Filled by setups and used by later rows: photo sets photo_id for photo_file and
    // open_full_photo, and play_clip sets the two keys for play_voice, save_file and circle_loop.
    // None of those rows can run before the one that fills its key.
    std::string photo_id, video_key, circle_key;
    std::optional<Answer<Result<std::string>>> file;
    // Placed beside the bench's folder, not inside it.
    const auto saved = b.folder.parent_path() / "encore.mp4";
    // Searches only the messages now shown, so the right chat must be shown first: kRowan for 904,
    // kOskar for 836 and 837. The setups test the pointer before anything is read through it.
    auto message = [](Bench &b, std::int64_t id) {
        return b.shown([id](const Message &m) { return m.id == id; });
    };
    const std::vector<Row> rows = {
        // The demo answers any chat's shared items: nothing refuses them.
        {.op = "load_shared",
         .call = runs([](Store &s) { s.load_shared(kRowan, "media", false); }),
         .state =
             [](Bench &b) {
                 // The single item is message 904, the same one whose photo the photo row loads.
                 const auto &sh = b.s.shared;
                 return sh && !sh->loading && !sh->failed && sh->items.size() == 1 &&
                        sh->items.front().id == 904;
             }},
        {.op = "load_preview",
         .call = runs([](Store &s) { s.load_preview(kOskar); }),
         .state =
             [](Bench &b) {
                 // The length of done is tested before the media, so that a preview still being
                 // loaded does not pass.
                 const auto &p = b.s.preview;
                 return p && p->done.size() == 4 &&
                        std::any_of(p->media.begin(), p->media.end(),
                                    [](const Message &m) { return m.id == 836; });
             }},
        {.op = "photo",
         .setup =
             [&](Bench &b) {
                 b.show(kRowan);
                 const auto *m = message(b, 904);
                 // A failed ASSERT_TRUE returns from this lambda only, not from the test, and
                 // photo_id then stays empty.
                 ASSERT_TRUE(m && m->photo);
                 photo_id = m->photo->id.toStdString();
             },
         .call = runs([&](Store &s) { s.photo(photo_id); }),
         .state =
             [&](Bench &b) {
                 // photo both asks for a picture and tells how far it has got, so the call and the
                 // check use the same method. The width of 800 is the card's size; open_full_photo
                 // looks for 1600.
                 const auto p = b.s.photo(photo_id);
                 return p.state == PhotoState::State::Ready && p.picture && p.picture->width == 800;
             },
         // A person without a picture: the card shows the initials.
         .refuse =
             [](Bench &b) {
                 // The first call starts the load and the repeated ones read its state. The
                 // failure is a state without words, so why is empty.
                 b.s.photo("person:102");
                 return quiet([&] { return b.s.photo("person:102").state == PhotoState::State::Failed; });
             },
         .why = ""},
        {.op = "photo_file",
         .call =
             [&](Bench &b) {
                 // photo_file may give back nothing at all, so got is tested before the answer
                 // inside it is used. The size test keeps an empty or very short answer from
                 // passing as a photo.
                 auto got = b.s.photo_file(photo_id);
                 return got ? said(
                                  *got, [](const std::string &bytes) { return bytes.size() > 1000; },
                                  "the photo")
                            : Said{};
             },
         .refuse =
             [](Bench &b) {
                 // Here the refusal arrives in the answer with words, where photo only shows a
                 // failed state.
                 auto got = b.s.photo_file("no-such-photo");
                 return got ? said(*got) : Said{};
             },
         .why = "Не удалось загрузить фото"},
        // A viewer whose photo does not come keeps showing the card's picture: no refusal to see.
        {.op = "open_full_photo",
         .call = runs([&](Store &s) { s.open_full_photo(photo_id); }),
         .state =
             [&](Bench &b) {
                 // The viewer can show the card's smaller picture while it waits, so the row
                 // insists on the width of 1600; a picture 800 wide does not pass.
                 const auto &f = b.s.full_photo;
                 return f && f->id == photo_id && f->picture && f->picture->width == 1600;
             }},
        {.op = "play_clip",
         .setup =
             [&](Bench &b) {
                 // Closes the viewer left open by the row before, then shows the chat that holds
                 // both 836 and 837.
                 b.s.close_full_photo();
                 b.show(kOskar);
                 ASSERT_TRUE(message(b, 836) && message(b, 837));
                 video_key = message(b, 836)->file_card->id.toStdString();
                 circle_key = message(b, 837)->file_card->id.toStdString();
             },
         .call =
             [](Bench &b) {
                 b.s.play_clip(*b.shown([](const Message &m) { return m.id == 836; }));
                 return Said::done();
             },
         .state =
             [&](Bench &b) {
                 // The key alone tells which clip was asked for; fetching must be over as well
                 // before the file counts as there.
                 return b.s.clips.watched && b.s.clips.watched->key == video_key && !b.s.clips.fetching;
             },
         .refuse = [&](Bench &b) { return b.heard([&] { b.s.play_clip(missing_file(*message(b, 836))); }); },
         .why = "Не удалось скачать файл"},
        {.op = "play_voice",
         .setup = [](Bench &b) { b.s.close_clip(); },
         .call =
             [](Bench &b) {
                 // The same message supplies circle_loop's key. Here it is played as a voice
                 // message, which must also mark it as listened in the world.
                 b.s.play_voice(*b.shown([](const Message &m) { return m.id == 837; }));
                 return Said::done();
             },
         // The player of these tests takes the bytes without a word: the message stays pending.
         .state = [&](Bench &b) { return b.s.voice_loading == std::optional<std::string>(circle_key); },
         .world = [](World &w) { return w.find_message(837)->listened(); },
         .refuse = [&](Bench &b) { return b.heard([&] { b.s.play_voice(missing_file(*message(b, 837))); }); },
         .why = "Не удалось скачать файл"},
        {.op = "save_file",
         .setup = [](Bench &b) { b.s.stop_voice(); },
         .call = runs([&](Store &s) { s.save_file(saved, video_key, MediaKind::Video); }),
         .state =
             [&](Bench &b) {
                 // With the error_code overload a missing file sets ec, where the plain one would
                 // throw, so the check can be made before the file exists.
                 std::error_code ec;
                 const auto size = fs::file_size(saved, ec);
                 // The store must have nothing left to save, and the size must equal that of the
                 // world's content, so a partly written file does not pass. The world is asked
                 // only once the file has a size.
                 return b.s.saving.empty() && !ec && size == b.world<std::size_t>([&](World &w) {
                     return w.media(video_key)->content().size();
                 });
             },
         .refuse =
             [&](Bench &b) {
                 return b.heard([&] {
                     // Uses another file name, so the failed download cannot touch the file saved
                     // by the call.
                     b.s.save_file(saved.parent_path() / "none.bin", "no-such-file", MediaKind::File);
                 });
             },
         .why = "Не удалось скачать файл"},
        {.op = "circle_loop",
         .call = runs([&](Store &s) { s.circle_loop(circle_key); }),
         .state = [&](Bench &b) { return b.s.loops.contains(circle_key); },
         // A loop that cannot be had stands as the card's still picture.
         .refuse =
             [](Bench &b) {
                 // The failure is recorded by key in loops_failed and nothing is said, so the row
                 // waits for the key and leaves why empty.
                 b.s.circle_loop("no-such-file");
                 return quiet([&] { return b.s.loops_failed.contains("no-such-file"); });
             },
         .why = ""},
    };
    run(b, rows);
}

} // namespace
} // namespace wemb::store::table
