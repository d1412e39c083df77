// The message operations (the outbox road, changes of sent messages, drafts, reports), scheduled
// messages, polls and stickers, each once through the real core over the demo server: its success in
// the store, the database and the world, and one refusal.
#include "demo/assets.hpp"
#include "demo/settings.hpp"
#include "model/store_pins.hpp"
#include "model/tests/store_ops_support.hpp"
#include "model/tests/store_table_support.hpp"
#include "proto/rules/common.hpp"

namespace wemb::store::table {
namespace {

// A photo ready to send, as the tray hands it over.
attach::Prepared tray_photo(std::string name) {
    attach::Prepared a;
    // The album row recognises its two pictures by this id, so every prepared file carries its
    // own.
    a.upload_id = *client_id();
    a.photo = true;
    // The picture really is 8 by 6, so the width and height set below agree with the bytes. Change
    // all three together.
    a.bytes = testing::png(8, 6);
    a.width = 8;
    a.height = 6;
    a.name = std::move(name);
    return a;
}

// Builds a request in one expression. The callable gets an empty frame by reference and fills in
// the operation it wants, then the frame is returned by value. This lets a row pass a whole
// request as an argument to act or perform.
template <class Fill> v1::ClientFrame frame_of(Fill fill) {
    v1::ClientFrame op;
    fill(op);
    return op;
}

bool reacted(const Message &m, const QString &emoji) {
    return std::any_of(m.reactions.begin(), m.reactions.end(),
                       [&](const Reaction &r) { return r.emoji == emoji && r.me; });
}

// The rows form one story in a single chat, played on one bench, and many lean on what an earlier
// row left behind: the ids in sent and sticker, the keys in refused_keys, the pin on 841. Moving
// or removing a row can break later ones.
TEST(StoreTable, Messages) {
    Bench b;
    const std::string app(wemb_demo::settings::kAppId);
    // Filled in by the stored checks of send and send_sticker_of, and read much later by perform
    // (delete_messages). The lambdas capture them by reference, so they see the values current
    // when they run and not these zeros.
    std::int64_t sent = 0, sticker = 0;
    // Set when the album is sent and compared afterwards in both the store and the database, so
    // they have to outlive the row's call.
    std::string album_first, album_second;
    std::vector<std::string> refused_keys;
    auto failure = QStringLiteral("Не получилось");
    const std::vector<Row> rows = {
        {.op = "send",
         .setup = [](Bench &b) { b.show(kOskar); },
         .call = [](Bench &b) { return said(b.s.send(kOskar, words("Проверка связи"))); },
         .state = [](Bench &b) { return b.shown_text("Проверка связи") && b.s.lists.queue.empty(); },
         .stored =
             [&](Db &db) {
                 // The check also records the id of the sent message for the bulk delete further
                 // down. The comparison with zero makes a missing id fail here, where otherwise
                 // the later check that the message is gone would pass for nothing.
                 auto m = db.text_in(kOskar, "Проверка связи");
                 return m && (sent = m->id()) != 0 && db.queue().empty();
             },
         .refuse = [](Bench &b) { return b.outboxed(b.s.send(kNoChat, words("Никому"))); },
         .why = "Чат не найден."},
        {.op = "take_back",
         .setup =
             [](Bench &b) {
                 // A send to a chat that does not exist leaves a refused entry in the outbox,
                 // which is what this row needs to take back. The extra true is passed in the
                 // setups that go on to use the entry through last_key().
                 EXPECT_EQ(b.outboxed(b.s.send(kNoChat, words("Никому")), true).kind, Said::Kind::Refused);
             },
         .call =
             [](Bench &b) {
                 // Taking back returns nothing to wait for, so the call reports done and the empty
                 // queue, in the store and in the database, is the real proof.
                 b.s.take_back(b.last_key());
                 return Said::done();
             },
         .state = [](Bench &b) { return b.s.lists.queue.empty(); },
         .stored = [](Db &db) { return db.queue().empty(); }},
        // Two sends of an app the server does not know yet; once it does, one goes and the other,
        // with a start parameter it never takes, is refused again with the next reason.
        {.op = "send_again",
         .setup =
             [&](Bench &b) {
                 // The later lines address the entries by position: 0 is the send without a start
                 // parameter, 1 the send with one. Clearing first keeps those positions right.
                 refused_keys.clear();
                 for (auto start : {std::optional<std::string>(), std::optional<std::string>("не так")}) {
                     // While the app is unknown both sends fail for the same reason, whatever
                     // their start parameter. The bad parameter of the second shows only once the
                     // app exists.
                     EXPECT_EQ(b.outboxed(b.s.send_app(kOskar, "table-app", start), true),
                               Said::refused("Приложение не открывается."));
                     refused_keys.push_back(b.last_key());
                 }
                 // From here on the server knows the app, so the same queued entry that was
                 // refused above can succeed without being written again.
                 b.change_world([](World &w) { w.apps["table-app"] = "Таблица"; });
             },
         .call = runs([&](Store &s) { s.send_again(refused_keys[0]); }),
         .state =
             [&](Bench &b) {
                 // One entry is still expected in the queue: the send with the bad start
                 // parameter, which has not been tried again yet. Only the first has left as a
                 // message.
                 return b.shown([](const Message &m) {
                     return m.app && m.app->id == QStringLiteral("table-app");
                 }) && b.s.lists.queue.size() == 1;
             },
         .stored =
             [&](Db &db) { return !db.entry(refused_keys[0]) && db.last(kOskar).app().id() == "table-app"; },
         .refuse =
             [&](Bench &b) {
                 // The parameter "не так" is Cyrillic with a space, so it breaks the rule quoted
                 // in the reason below. The earlier reason is handed to failed_anew because this
                 // entry already carries a failure, and that old one must not be taken for the new
                 // answer.
                 b.s.send_again(refused_keys[1]);
                 return b.failed_anew(refused_keys[1], QStringLiteral("Приложение не открывается."));
             },
         .why = "start_param: до 64 символов из латиницы, цифр, _ и -."},
        {.op = "send_app",
         .setup = [&](Bench &b) { b.s.take_back(refused_keys[1]); },
         .call = [&](Bench &b) { return said(b.s.send_app(kOskar, app, std::nullopt)); },
         .state =
             [&](Bench &b) {
                 // The queue can be empty only because the setup took back the second entry of
                 // send_again, which would otherwise still be waiting there.
                 return b.shown([&](const Message &m) { return m.app && m.app->id.toStdString() == app; }) &&
                        b.s.lists.queue.empty();
             },
         .stored = [&](Db &db) { return db.last(kOskar).app().id() == app && db.queue().empty(); },
         .refuse = [](Bench &b) { return b.outboxed(b.s.send_app(kOskar, "no-such-app", std::nullopt)); },
         .why = "Приложение не открывается."},
        {.op = "send_sticker_of",
         .call = [](Bench &b) { return said(b.s.send_sticker_of(kOskar, "brask", "hooray", 841)); },
         .state =
             [](Bench &b) {
                 // The sticker was sent as an answer to message 841. Here it is enough that some
                 // reply is attached, while the database check below compares the exact id.
                 return b.shown([](const Message &m) {
                     return m.sticker && m.sticker->name == QStringLiteral("hooray") && m.reply;
                 });
             },
         .stored =
             [&](Db &db) {
                 // The id is assigned last in the chain, so it is recorded only if the newest
                 // message is this sticker with this reply. The bulk delete uses it later.
                 auto m = db.last(kOskar);
                 return m.sticker().name() == "hooray" && m.reply_to_id() == 841 && (sticker = m.id()) != 0;
             },
         .refuse =
             [](Bench &b) {
                 return b.outboxed(b.s.send_sticker_of(kOskar, "brask", "no-such", std::nullopt));
             },
         .why = "Такого стикера нет."},
        {.op = "forward",
         .call = [](Bench &b) { return said(b.s.forward(kOskar, {903})); },
         .state =
             [](Bench &b) {
                 // Message 903 carries this text, and the copy must hold it as forwarded text
                 // rather than as words of its own. Forwarding an empty list is refused, and the
                 // kept check makes sure that nothing stays queued after it.
                 return b.shown([](const Message &m) {
                     return m.forward && m.forward->text == QStringLiteral("Давай встретимся в библиотеке?");
                 });
             },
         .stored = [](Db &db) { return db.last(kOskar).forward_text() == "Давай встретимся в библиотеке?"; },
         .refuse = [](Bench &b) { return said(b.s.forward(kOskar, {})); },
         .why = "Слишком много или слишком мало сообщений сразу.",
         .kept = [](Db &db) { return db.queue().empty(); }},
        {.op = "send_attachment",
         .call =
             [](Bench &b) {
                 return said(
                     b.s.send_attachment(kOskar, words("Доска после лекции"), tray_photo("board.png")));
             },
         .state =
             [](Bench &b) {
                 // The caption finds the message and the photo must hang on that same message. A
                 // caption sent without its picture would fail here.
                 const auto *m = b.shown_text("Доска после лекции");
                 return m && m->photo && b.s.lists.queue.empty();
             },
         .stored =
             [](Db &db) {
                 auto m = db.text_in(kOskar, "Доска после лекции");
                 return m && m->has_photo_id() && db.queue().empty();
             },
         .refuse =
             [](Bench &b) {
                 return b.outboxed(b.s.send_attachment(kNoChat, words("Никому"), tray_photo("x.png")));
             },
         .why = "Чат не найден."},
        {.op = "send_album",
         .call =
             [&](Bench &b) {
                 // The files are prepared before sending so that their ids can be noted. The
                 // braces in the call below copy both, leaving the originals untouched.
                 auto one = tray_photo("one.png"), two = tray_photo("two.png");
                 // The photo ids that come back are compared in lower case, so the upload ids are
                 // folded first. Without this an id with capital letters would not match its own
                 // photo.
                 album_first = wemb_proto::rules::unicode_lower(one.upload_id);
                 album_second = wemb_proto::rules::unicode_lower(two.upload_id);
                 return said(b.s.send_album(kOskar, words("Две доски"), {one, two}));
             },
         .state =
             [&](Bench &b) {
                 // Each picture of the album becomes a message of its own, so two separate
                 // messages are looked for. The database check then expects the second picture to
                 // be the newest message, which fixes their order.
                 return b.shown([&](const Message &m) {
                     return m.photo && m.photo->id.toStdString() == album_first;
                 }) && b.shown([&](const Message &m) {
                     return m.photo && m.photo->id.toStdString() == album_second;
                 });
             },
         .stored = [&](Db &db) { return db.last(kOskar).photo_id() == album_second && db.queue().empty(); },
         .refuse =
             [](Bench &b) { return said(b.s.send_album(kOskar, words("Одна"), {tray_photo("one.png")})); },
         .why = "Слишком много или слишком мало сообщений сразу."},
        // The changes of sent messages that the views build and hand to act or perform.
        {.op = "act (edit)",
         .call =
             [&](Bench &b) {
                 // Unlike perform, act returns an answer that can be waited for, so both the
                 // success and the refusal are read straight from its result. Message 840 belongs
                 // to the account and has to exist still, which is why its deletion comes later.
                 return said(b.s.act(frame_of([](v1::ClientFrame &op) {
                                         op.mutable_edit()->set_message_id(840);
                                         op.mutable_edit()->set_text("Сфоткаешь доску после лекции?");
                                     }),
                                     failure));
             },
         .state = [](Bench &b) { return b.shown_text("Сфоткаешь доску после лекции?") != nullptr; },
         .stored = [](Db &db) { return db.message(kOskar, 840).text() == "Сфоткаешь доску после лекции?"; },
         .refuse =
             [&](Bench &b) {
                 // Message 841 is someone else's, so the edit is refused, and the kept check reads
                 // its old text from the database to show that nothing was written.
                 return said(b.s.act(frame_of([](v1::ClientFrame &op) {
                                         op.mutable_edit()->set_message_id(841);
                                         op.mutable_edit()->set_text("Не моё");
                                     }),
                                     failure));
             },
         .why = "Изменить можно только своё сообщение.",
         .kept = [](Db &db) { return db.message(kOskar, 841).text() == "Конечно, вечером"; }},
        {.op = "perform (react)",
         .call =
             [&](Bench &b) {
                 // perform gives nothing back, so the row reports done at once. Whether the
                 // reaction worked is decided by the checks of the store and the database.
                 b.s.perform(frame_of([](v1::ClientFrame &op) {
                                 op.mutable_react()->set_message_id(841);
                                 op.mutable_react()->set_emoji("👍");
                                 op.mutable_react()->set_active(true);
                             }),
                             failure);
                 return Said::done();
             },
         .state =
             [](Bench &b) {
                 const auto *m = b.shown([](const Message &m) { return m.id == 841; });
                 return m && reacted(*m, QStringLiteral("👍"));
             },
         .stored =
             [](Db &db) {
                 // Exactly one reaction is expected, so a duplicate entry would fail as surely as
                 // a missing one.
                 auto m = db.message(kOskar, 841);
                 return m.reactions_size() == 1 && m.reactions(0).emoji() == "👍" && m.reactions(0).me();
             },
         .refuse =
             [&](Bench &b) {
                 // With no return value to read, the refusal is caught by wrapping the call in
                 // heard. The request leaves the emoji unset, and that is what makes the reaction
                 // invalid.
                 return b.heard([&] {
                     b.s.perform(frame_of([](v1::ClientFrame &op) {
                                     op.mutable_react()->set_message_id(841);
                                     op.mutable_react()->set_active(true);
                                 }),
                                 failure);
                 });
             },
         .why = "Некорректная реакция."},
        {.op = "perform (pin_message)",
         .call = runs([&](Store &s) { s.perform(pin_request(kOskar, 841, PinHow{}), failure); }),
         .state =
             [](Bench &b) {
                 // The count and the list are checked apart, and the list is tested for being
                 // empty before front() is used, which would be undefined on an empty one.
                 return b.s.pins && b.s.pins->count == 1 && !b.s.pins->list.empty() &&
                        b.s.pins->list.front().id == 841;
             },
         .stored =
             [](Db &db) {
                 auto c = db.chat(kOskar);
                 return c.pinned_count() == 1 && c.pinned().id() == 841;
             },
         .refuse =
             [&](Bench &b) {
                 // The message is the same as in the successful call and only the chat is wrong,
                 // so the refusal can come from nothing but the chat.
                 return b.heard([&] { b.s.perform(pin_request(kNoChat, 841, PinHow{}), failure); });
             },
         .why = "Диалог недоступен."},
        {.op = "follow_pins",
         .call = runs([](Store &s) { s.follow_pins(); }),
         .state =
             [](Bench &b) {
                 // This relies on the pin made by the row above: front() needs that entry in the
                 // list. The text is the unchanged one of message 841, whose edit was refused
                 // earlier.
                 return b.s.pins && b.s.pins->list.front().text == QStringLiteral("Конечно, вечером");
             }},
        {.op = "perform (delete)",
         .call =
             [&](Bench &b) {
                 // The accessor ends in an underscore because delete is a C++ keyword and protobuf
                 // renames such fields. The message removed is the one edited above, so this row
                 // must follow the edit.
                 b.s.perform(frame_of([](v1::ClientFrame &op) {
                                 op.mutable_delete_()->set_message_id(840);
                                 op.mutable_delete_()->set_for_everyone(true);
                             }),
                             failure);
                 return Said::done();
             },
         .state = [](Bench &b) { return !b.shown([](const Message &m) { return m.id == 840; }); },
         .stored = [](Db &db) { return !db.has_message(kOskar, 840); },
         .world = [](World &w) { return w.find_message(840) == nullptr; },
         .refuse =
             [&](Bench &b) {
                 // The request differs from the successful one only in the message: 841 is not the
                 // account's own, so it cannot be deleted for everyone and must still be in the
                 // database afterwards.
                 return b.heard([&] {
                     b.s.perform(frame_of([](v1::ClientFrame &op) {
                                     op.mutable_delete_()->set_message_id(841);
                                     op.mutable_delete_()->set_for_everyone(true);
                                 }),
                                 failure);
                 });
             },
         .why = "Удалить у всех можно только свои сообщения.",
         .kept = [](Db &db) { return db.has_message(kOskar, 841); }},
        {.op = "perform (delete_messages)",
         .call =
             [&](Bench &b) {
                 // The lambda captures by reference, so the ids are read when the request is
                 // built. By then the stored checks of send and send_sticker_of must have filled
                 // them in.
                 b.s.perform(frame_of([&](v1::ClientFrame &op) {
                                 op.mutable_delete_messages()->add_message_ids(sent);
                                 op.mutable_delete_messages()->add_message_ids(sticker);
                                 op.mutable_delete_messages()->set_for_everyone(true);
                             }),
                             failure);
                 return Said::done();
             },
         .state =
             [&](Bench &b) {
                 return !b.shown([&](const Message &m) { return m.id == sent || m.id == sticker; });
             },
         .stored = [&](Db &db) { return !db.has_message(kOskar, sent) && !db.has_message(kOskar, sticker); },
         .refuse =
             [&](Bench &b) {
                 // Only the flag is set and the list of ids stays empty. Zero ids is just under
                 // the lower bound of 1 in the reason below.
                 return b.heard([&] {
                     b.s.perform(frame_of([](v1::ClientFrame &op) {
                                     op.mutable_delete_messages()->set_for_everyone(true);
                                 }),
                                 failure);
                 });
             },
         .why = "Можно удалить от 1 до 100 сообщений."},
        // A draft is the core's to keep and to hand to the server: the store shows no refusal of it.
        {.op = "save_draft",
         .call = runs([](Store &s) { s.save_draft(kStudy, QStringLiteral("Черновик к пятнице")); }),
         .state = [](Bench &b) { return b.row(kStudy).draft == QStringLiteral("Черновик к пятнице"); },
         .stored =
             [](Db &db) { return db.draft(kStudy) == std::optional<std::string>("Черновик к пятнице"); },
         .world = [](World &w) { return w.find_conversation(kStudy)->draft() == "Черновик к пятнице"; }},
        // The demo takes every report.
        {.op = "complain",
         .call = [](Bench &b) { return b.told([&] { b.s.complain(861, kGroup, "spam"); }); },
         .state =
             [](Bench &b) {
                 // A report changes nothing that the store shows, so the notice given to the user
                 // is what gets checked.
                 return b.dones.back() == QStringLiteral("Жалоба отправлена. Её рассмотрят в течение суток.");
             }},
        // The mark is the server's: nothing is pushed and the store keeps its copy as it was.
        {.op = "mark_listened",
         .call =
             [](Bench &b) {
                 // Message 837 comes from the chat opened by the first row. If it is not on show,
                 // the row gives back a result of kind None with a note instead of dereferencing a
                 // null pointer.
                 const auto *circle = b.shown([](const Message &m) { return m.id == 837; });
                 if (!circle)
                     return Said{Said::Kind::None, {}, "no circle"};
                 b.s.mark_listened(*circle);
                 return Said::done();
             },
         .world = [](World &w) { return w.find_message(837)->listened(); }},
    };
    run(b, rows);
}

// One scheduled message goes through its whole life: it is created, listed, moved and sent. The
// listing row learns its id, which the two rows after it need, so the order is fixed.
TEST(StoreTable, Scheduled) {
    Bench b;
    // Taken once, so all rows agree on the same second. It is the present time plus 86400 seconds,
    // one day ahead. The reschedule adds 3600 more, and the changed time can then be told from the
    // first one.
    const auto tomorrow = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() + 86400);
    std::int64_t scheduled = 0;
    // Reads the counter on the chat's row in the list. It must be 1 after scheduling and 0 again
    // once the message has been sent.
    auto count_is = [](Bench &b, std::uint32_t n) { return b.row(kOskar).scheduled_count == n; };
    const std::vector<Row> rows = {
        {.op = "schedule",
         .setup = [](Bench &b) { b.show(kOskar); },
         .call =
             [&](Bench &b) { return said(b.s.schedule(kOskar, words("Не забудьте методички"), tomorrow)); },
         .state = [&](Bench &b) { return count_is(b, 1); },
         .stored = [](Db &db) { return db.chat(kOskar).scheduled_count() == 1u; },
         .refuse = [&](Bench &b) { return said(b.s.schedule(kNoChat, words("Никому"), tomorrow)); },
         .why = "Диалог недоступен."},
        // The demo lists the scheduled messages of any chat.
        {.op = "scheduled_messages",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.scheduled_messages(kOskar),
                     [&](const auto &list) {
                         // The order of the tests matters: the size is checked before front() is
                         // touched, and the id is stored only when the text matches. An id of zero
                         // fails the row, so later rows never work with an unset one.
                         return list.size() == 1 && list.front().text() == "Не забудьте методички" &&
                                (scheduled = list.front().id()) != 0;
                     },
                     "the one");
             }},
        {.op = "reschedule",
         .call = [&](Bench &b) { return said(b.s.reschedule(kOskar, scheduled, tomorrow + 3600)); },
         .world =
             [&](World &w) {
                 // The size test comes first and shows that the message was moved, with no second
                 // copy left at the old time.
                 return w.scheduled.size() == 1 && w.scheduled.front().send_at() == tomorrow + 3600;
             },
         .refuse = [&](Bench &b) { return said(b.s.reschedule(kOskar, 12345, tomorrow)); },
         .why = "Отложенное сообщение уже отправлено или удалено."},
        // The demo sends now or drops any ids, those already gone included.
        {.op = "scheduled_now_or_never",
         .call = [&](Bench &b) { return said(b.s.scheduled_now_or_never(kOskar, scheduled, true)); },
         .state = [&](Bench &b) { return count_is(b, 0) && b.shown_text("Не забудьте методички"); },
         .stored =
             [](Db &db) {
                 // Sending now must do both things: take the message off the scheduled count and
                 // put its text in the chat as an ordinary message.
                 return db.chat(kOskar).scheduled_count() == 0u &&
                        db.text_in(kOskar, "Не забудьте методички");
             },
         .world = [](World &w) { return w.scheduled.empty(); }},
    };
    run(b, rows);
}

// One poll is sent, voted in, asked for its voters and closed, in that order. Closing stands last
// so that the rows before it work on an open poll.
TEST(StoreTable, Polls) {
    Bench b;
    // The server's id of the poll, known only after the stored check of send_poll. Every later row
    // reads it through a reference.
    std::int64_t poll = 0;
    auto failure = QStringLiteral("Не получилось");
    auto question = [] {
        v1::PollInput p;
        p.set_question("Когда собираемся?");
        p.add_options("В пятницу");
        p.add_options("В субботу");
        // The poll_voters row asks who chose an option, so the votes in this poll are made public.
        p.set_public_voters(true);
        return p;
    };
    // Gives the poll inside the message on show, or null when the message is not shown or has no
    // poll. The pointer leads into the store's own data, so the callers use it at once and do not
    // keep it.
    auto poll_shown = [&](Bench &b) -> const Poll * {
        const auto *m = b.shown([&](const Message &m) { return m.id == poll; });
        return m && m->poll ? &*m->poll : nullptr;
    };
    const std::vector<Row> rows = {
        {.op = "send_poll",
         .setup = [](Bench &b) { b.show(kGroup); },
         .call = [&](Bench &b) { return said(b.s.send_poll(kGroup, question())); },
         .state =
             [&](Bench &b) {
                 // The id is not recorded until the stored check, so poll_shown cannot serve here.
                 // Any shown poll with a positive id is accepted instead.
                 return b.shown([](const Message &m) { return m.poll && m.id > 0; }) != nullptr;
             },
         .stored =
             [&](Db &db) {
                 auto m = db.last(kGroup);
                 return m.has_poll() && (poll = m.id()) != 0;
             },
         .refuse = [&](Bench &b) { return b.outboxed(b.s.send_poll(kOskar, question())); },
         .why = "Опросы — только в группах."},
        {.op = "perform (vote_poll)",
         .call =
             [&](Bench &b) {
                 // Options are counted from zero: 1 is the second answer, "В субботу", and the
                 // state check looks at options[1] to match.
                 b.s.perform(frame_of([&](v1::ClientFrame &op) {
                                 op.mutable_vote_poll()->set_message_id(poll);
                                 op.mutable_vote_poll()->add_options(1);
                             }),
                             failure);
                 return Said::done();
             },
         .state =
             [&](Bench &b) {
                 const auto *p = poll_shown(b);
                 return p && p->voted && p->options.size() == 2 && p->options[1].chosen;
             },
         .stored = [&](Db &db) { return db.message(kGroup, poll).poll().total_voters() == 1; },
         .refuse =
             [&](Bench &b) {
                 return b.heard([&] {
                     // The poll has two options, so the valid indexes are 0 and 1, and 7 names no
                     // answer.
                     b.s.perform(frame_of([&](v1::ClientFrame &op) {
                                     op.mutable_vote_poll()->set_message_id(poll);
                                     op.mutable_vote_poll()->add_options(7);
                                 }),
                                 failure);
                 });
             },
         .why = "Выберите варианты ответа."},
        {.op = "poll_voters",
         .call =
             [&](Bench &b) {
                 // Asks for the voters of option 1, the one chosen in the row above, so the
                 // account must be the only person listed. An empty result is tested before it is
                 // dereferenced and becomes a default Said, which does not count as the list.
                 auto asked = b.s.poll_voters(poll, 1, std::nullopt);
                 if (!asked)
                     return Said{};
                 return b.none_or(
                     *asked,
                     [](const Store::Voters &v) { return v.people.size() == 1 && v.people[0].first == kMe; },
                     "the account alone");
             },
         // A message without a poll: the list is absent, and the server's refusal is not shown.
         .refuse =
             [](Bench &b) {
                 auto asked = b.s.poll_voters(861, 0, std::nullopt);
                 return asked ? b.none_or(*asked) : Said{};
             },
         .why = ""},
        {.op = "perform (close_poll)",
         .call =
             [&](Bench &b) {
                 b.s.perform(
                     frame_of([&](v1::ClientFrame &op) { op.mutable_close_poll()->set_message_id(poll); }),
                     failure);
                 return Said::done();
             },
         .state =
             [&](Bench &b) {
                 const auto *p = poll_shown(b);
                 return p && p->closed;
             },
         .stored = [&](Db &db) { return db.message(kGroup, poll).poll().closed(); },
         .refuse =
             [&](Bench &b) {
                 // Message 861 has no poll to close, so the request is refused although the
                 // message itself exists.
                 return b.heard([&] {
                     b.s.perform(
                         frame_of([](v1::ClientFrame &op) { op.mutable_close_poll()->set_message_id(861); }),
                         failure);
                 });
             },
         .why = "Опрос недоступен."},
    };
    run(b, rows);
}

// The made set starts in the library, is loaded into the panel and then dropped from it. The later
// rows deal with the account's own stickers, and the check that it has no sets must come before
// make_sticker creates one.
TEST(StoreTable, Stickers) {
    Bench b;
    const std::string made(wemb_demo::stickers::kMadeSet);
    // False both when the panel has not been loaded and when the set is not in it. A row that
    // expects the set to be gone therefore has to check panel_sets as well, as keep_sticker_set
    // does.
    auto in_panel = [&](Bench &b) {
        return b.s.panel_sets && std::any_of(b.s.panel_sets->begin(), b.s.panel_sets->end(),
                                             [&](const v1::StickerSetResult &s) { return s.set() == made; });
    };
    const std::vector<Row> rows = {
        {.op = "sticker_set",
         .call =
             [&](Bench &b) {
                 return said(
                     b.s.sticker_set(made), [](const auto &set) { return set.stickers_size() > 0; },
                     "its stickers");
             },
         .refuse = [](Bench &b) { return said(b.s.sticker_set("no-such-set")); },
         .why = "Набор не найден."},
        {.op = "load_sticker_library",
         .call = runs([](Store &s) { s.load_sticker_library(); }),
         .state = in_panel},
        {.op = "keep_sticker_set",
         .call = [&](Bench &b) { return said(b.s.keep_sticker_set(made, false)); },
         .state = [&](Bench &b) { return b.s.panel_sets && !in_panel(b); },
         .world =
             [&](World &w) {
                 // find returns end() when nothing matches, so equality with end() means that the
                 // server's library no longer holds the set.
                 return std::find(w.sticker_library.begin(), w.sticker_library.end(), made) ==
                        w.sticker_library.end();
             },
         .refuse = [](Bench &b) { return said(b.s.keep_sticker_set("no-such-set", true)); },
         .why = "Набор не найден."},
        {.op = "my_sticker_sets",
         .call =
             [](Bench &b) {
                 return b.none_or(
                     b.s.my_sticker_sets(), [](const auto &sets) { return sets.empty(); }, "none of mine");
             }},
        {.op = "favorite_sticker",
         .call = runs([](Store &s) { s.favorite_sticker("3", false); }),
         .state = [](Bench &b) { return b.s.favorite_stickers.size() == 1; },
         .world = [](World &w) { return w.sticker_favorites.size() == 1; },
         .refuse = [](Bench &b) { return b.heard([&] { b.s.favorite_sticker("no-such", false); }); },
         .why = "Стикер не найден."},
        // The demo keeps a made sticker's picture as it keeps photos; what is no PNG it refuses, saying why.
        {.op = "make_sticker",
         .call =
             [](Bench &b) {
                 // NewSet asks for a new set with this title, and the answer is the name of that
                 // set, which must not be empty.
                 return said(
                     b.s.make_sticker(NewSet{QStringLiteral("Мои")}, testing::png(8, 8),
                                      {QStringLiteral("🙂")}),
                     [](const std::string &set) { return !set.empty(); }, "a set");
             },
         .state =
             [](Bench &b) {
                 return b.s.panel_sets && std::any_of(b.s.panel_sets->begin(), b.s.panel_sets->end(),
                                                      [](const auto &set) { return set.title() == "Мои"; });
             },
         .world =
             [](World &w) {
                 // The server must hold a set with the title and exactly one sticker, and the file
                 // named by that sticker must lead to a stored picture. A set whose picture was
                 // lost would fail the last test.
                 return std::any_of(w.sticker_sets.begin(), w.sticker_sets.end(), [&](const auto &set) {
                     return set.title() == "Мои" && set.stickers_size() == 1 &&
                            w.media(set.stickers(0).file()) != nullptr;
                 });
             },
         .refuse =
             [](Bench &b) {
                 // These six bytes are the signature of a GIF file, so the data is recognisably
                 // not a PNG and is refused for its format.
                 return said(b.s.make_sticker(NewSet{QStringLiteral("Гиф")}, std::string("GIF89a"),
                                              {QStringLiteral("🙂")}));
             },
         .why = "Стикер — только картинка PNG."},
    };
    run(b, rows);
}

} // namespace
} // namespace wemb::store::table
