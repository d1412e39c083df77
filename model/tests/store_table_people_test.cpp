// People and the account's own settings, chat folders, stories and mini-app cards, each once through
// the real core over the demo server: its success in the store, the database and the world, and one
// refusal.
#include "model/tests/store_table_support.hpp"

namespace wemb::store::table {
namespace {

// The ids come in the store's own order, so comparing two results checks both which folders there
// are and how they are sorted.
std::vector<std::int64_t> folder_ids(const Store &s) {
    std::vector<std::int64_t> out;
    for (const auto &f : s.lists.folders)
        out.push_back(f.id);
    return out;
}

TEST(StoreTable, People) {
    // One bench serves the whole table, so the rows share its store, database and demo world. The
    // load_call_privacy row relies on this: it follows the refused change to "strangers" and
    // expects "everyone".
    Bench b;
    const std::vector<Row> rows = {
        // The demo answers every search, a blank one with nobody.
        {.op = "find_people",
         .call =
             [](Bench &b) {
                 // An answer that is done but lacks Rowan still fails the row: said() then sets
                 // `wrong` to "not Rowan", and run() compares the whole Said, that text included,
                 // with a plain done().
                 return said(
                     b.s.find_people(QStringLiteral("rowan")),
                     [](const std::vector<Friend> &found) {
                         return std::any_of(found.begin(), found.end(),
                                            [](const Friend &f) { return f.id == 102; });
                     },
                     "Rowan");
             }},
        {.op = "load_friends",
         .call = runs([](Store &s) { s.load_friends(); }),
         .state =
             [](Bench &b) {
                 // The list is unset until the load ends, so it is tested before it is
                 // dereferenced. The test for emptiness is needed too, as none_of holds for a list
                 // without entries and would pass before any friend came.
                 return b.s.friends && !b.s.friends->empty() &&
                        std::none_of(b.s.friends->begin(), b.s.friends->end(),
                                     [](const Friend &f) { return f.id == kMe; });
             }},
        {.op = "chat_with",
         .call =
             [](Bench &b) {
                 // The argument is a person's id and the yielded value a chat's: 106 must lead to
                 // the dialog 205. For 999 the operation yields none, and none_or() takes the
                 // refusal's text from the Failure signal, since an empty optional carries no
                 // words.
                 return b.none_or(
                     b.s.chat_with(106), [](std::int64_t chat) { return chat == kOskar; },
                     "the dialog with Oskar");
             },
         .stored = [](Db &db) { return db.has_chat(kOskar); },
         .refuse = [](Bench &b) { return b.none_or(b.s.chat_with(999)); },
         .why = "Диалог недоступен."},
        // The demo blocks and unblocks anyone.
        {.op = "block",
         .call = [](Bench &b) { return said(b.s.block(105, true)); },
         .state = [](Bench &b) { return b.row(kArchived).blocked; },
         .stored = [](Db &db) { return db.chat(kArchived).blocked(); }},
        {.op = "set_privacy",
         .call = [](Bench &b) { return said(b.s.set_privacy({PrivacyChange::Presence{false}})); },
         .state = [](Bench &b) { return b.s.lists.privacy.presence == std::optional<bool>(false); },
         .world = [](World &w) { return !w.presence_visible; },
         // Refused, the setting shows what it was before.
         .refuse =
             [](Bench &b) {
                 // A copy and not a reference: the check after the answer needs the value from
                 // before the call, whatever the store showed in the meantime.
                 const auto before = b.s.lists.privacy.calls;
                 // said() waits for the refusal, so the comparison that follows runs once the
                 // answer is in. A setting left at the refused value fills `wrong`, and the row
                 // fails even though the refusal's text is right.
                 Said out = said(b.s.set_privacy({PrivacyChange::Calls{"strangers"}}));
                 if (b.s.lists.privacy.calls != before)
                     out.wrong = "the setting was not put back";
                 return out;
             },
         .why = "Выберите, кто может вам звонить."},
        {.op = "load_call_privacy",
         .call = runs([](Store &s) { s.load_call_privacy(); }),
         // The refused change above is undone: the server's value stands.
         .state = [](Bench &b) { return b.s.lists.privacy.calls == std::optional<std::string>("everyone"); }},
        {.op = "set_profile_color",
         .call = [](Bench &b) { return said(b.s.set_profile_color(3)); },
         .world = [](World &w) { return w.profile_colors[w.me] == 3; },
         .refuse = [](Bench &b) { return said(b.s.set_profile_color(99)); },
         .why = "Такого цвета нет."},
    };
    run(b, rows);
}

TEST(StoreTable, Folders) {
    Bench b;
    // Both variables live outside the rows because the rows pass values on through them: `made` is
    // set by save_folder's state check and read by the two later rows, `order` is set by the call
    // of order_folders and read by its state check. The lambdas hold references, which stay good
    // because run() finishes before the test returns.
    std::int64_t made = 0;
    std::vector<std::int64_t> order;
    const std::vector<Row> rows = {
        {.op = "save_folder",
         .call =
             [](Bench &b) {
                 // The folder goes in with id 0, and the id it gets does not come back with the
                 // answer. The state check therefore has to find the folder by its name and chats.
                 return said(
                     b.s.save_folder(Folder{0, QStringLiteral("Курсы"), {kRowan, kGroup}, false, false}));
             },
         .state =
             [&](Bench &b) {
                 // The chats must match in order as well as in number. The return both stores the
                 // id for the later rows and tests it: a folder whose id is still 0 counts as not
                 // there yet, and run() asks again until its bound.
                 for (const auto &f : b.s.lists.folders)
                     if (f.name == QStringLiteral("Курсы") &&
                         f.conversation_ids == std::vector<std::int64_t>{kRowan, kGroup})
                         return (made = f.id) != 0;
                 return false;
             },
         .refuse =
             [](Bench &b) {
                 // The name has 17 characters with its spaces (5 + 1 + 7 + 1 + 3), over the limit
                 // of 12 that the refusal names.
                 return said(
                     b.s.save_folder(Folder{0, QStringLiteral("Очень длинное имя"), {kRowan}, false, false}));
             },
         .why = "Название папки — от 1 до 12 символов."},
        {.op = "order_folders",
         .call =
             [&](Bench &b) {
                 // The order is read when the row runs, after save_folder has added its folder.
                 // The last row finds 301 alone once `made` is deleted, so two ids stand here and
                 // reversing them gives a new order. The refusal below sends a list with `made`
                 // alone, which leaves 301 out.
                 order = folder_ids(b.s);
                 std::reverse(order.begin(), order.end());
                 return said(b.s.order_folders(order));
             },
         .state = [&](Bench &b) { return folder_ids(b.s) == order; },
         .refuse = [&](Bench &b) { return said(b.s.order_folders({made})); },
         .why = "Список папок изменился. Обновите его."},
        // The demo deletes any folder id, those it does not have included.
        {.op = "delete_folder",
         .call = [&](Bench &b) { return said(b.s.delete_folder(made)); },
         .state = [&](Bench &b) { return folder_ids(b.s) == std::vector<std::int64_t>{301}; },
         .world = [](World &w) { return w.folders.size() == 1; }},
    };
    run(b, rows);
}

TEST(StoreTable, StoriesAndApps) {
    Bench b;
    // These carry ids from row to row: load_stories fills `author`, author_stories needs it and
    // fills `last`, and watched needs both. Moving a row ahead of its source would run it with 0.
    std::int64_t author = 0, last = 0;
    const std::vector<Row> rows = {
        {.op = "load_stories",
         .call = runs([](Store &s) { s.load_stories(); }),
         .state =
             [&](Bench &b) { return !b.s.stories.empty() && (author = b.s.stories.front().user_id) != 0; }},
        // The demo answers an author without stories with none of them.
        {.op = "author_stories",
         .call =
             [&](Bench &b) {
                 return b.none_or(
                     b.s.author_stories(author),
                     [&](const std::vector<stories::Item> &items) {
                         // The emptiness test comes first because back() must not be called on an
                         // empty vector. The id kept here is what the next row reports as watched,
                         // and then expects in the store's max_read_id and in the world's
                         // story_seen.
                         return !items.empty() && (last = items.back().id) != 0;
                     },
                     "the author's stories");
             }},
        {.op = "watched",
         .call = runs([&](Store &s) { s.watched(author, last); }),
         .state = [&](Bench &b) { return b.s.stories.front().max_read_id == last; },
         .world = [&](World &w) { return w.story_seen[author] == last; }},
        {.op = "set_app_card",
         .setup = [](Bench &b) { b.show(kOskar); },
         .call =
             [](Bench &b) { return said(b.s.set_app_card(843, QStringLiteral("Ход сделан"), {}, false)); },
         .state =
             [](Bench &b) {
                 // shown() points into the store's message list or gives null, so the pointer is
                 // looked up anew on each try and not kept. The row's set-up has opened the chat,
                 // without which message 843 would have no row to find here.
                 const auto *m = b.shown([](const Message &m) { return m.id == 843; });
                 return m && m->app &&
                        m->app->card_text == std::optional<QString>(QStringLiteral("Ход сделан"));
             },
         .stored = [](Db &db) { return db.message(kOskar, 843).app().card().text() == "Ход сделан"; },
         .refuse =
             [](Bench &b) { return said(b.s.set_app_card(843, QStringLiteral("две\nстроки"), {}, false)); },
         .why = "Карточка — одна строка до 60 символов.",
         .kept = [](Db &db) { return db.message(kOskar, 843).app().card().text() == "Ход сделан"; }},
        {.op = "app_context",
         .call =
             [](Bench &b) {
                 // Done is not enough here: the result must carry a token that is not empty. What
                 // the token says is left unchecked.
                 return said(
                     b.s.app_context(843), [](const v1::AppContextResult &c) { return !c.token().empty(); },
                     "a token");
             },
         .refuse = [](Bench &b) { return said(b.s.app_context(841)); },
         .why = "Сообщение недоступно."},
    };
    run(b, rows);
}

} // namespace
} // namespace wemb::store::table
