// The store's moving parts under virtual time over a scripted core: the unread line, jumps and their
// highlight, settling, older pages, mentions, search, link previews, typing lines, colours, loops,
// the followers and the section and thread tasks.
#include "model/tests/store_fake.hpp"
#include "model/tests/store_ops_support.hpp"
#include "proto/codec.hpp"
#include "runtime/bench/process.hpp"
#include "ui-tools/colors.hpp"

#include <QCoreApplication>

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::chat_row;
using testing::connected;
using testing::message_row;
using testing::settle;

// The start most tests below share: a store already opened on a fake core and a clock moved by
// hand. Time passes when a test calls advance(), so waits can be checked to the millisecond.
struct TasksOpened : testing::Opened {
    // A chat with `loaded` messages from others (ids 1..loaded) in its timeline.
    void chat_with(std::int64_t unread, int loaded, std::int64_t last_id) {
        // Each row's index is one less than its message id, which the checks of row numbers below
        // rely on. The sender is 2 because the account itself is 1, so every message counts as
        // somebody else's.
        Json rows = Json::array();
        for (int i = 1; i <= loaded; ++i)
            rows.push_back(message_row(i, 2));
        // The chat's row comes first, then the chat is opened, then its history arrives. `last_id`
        // is given apart from `loaded` so that a test can name a newest message the timeline does
        // not hold yet.
        batch({{"connection", connected(1)},
               {"conversations",
                {Json{{"reset", {chat_row(5, "a", unread, {{"last_id", std::to_string(last_id)}})}}}}}});
        store->open(5);
        batch({{"history", {{"conversation_id", 5}, {"messages", {Json{{"reset", rows}}}}}}});
    }
};

TEST(StoreUnreadLine, PlacedAmongTheLoadedMessages) {
    TasksOpened f;
    // The spy is attached before the chat is set up, because the signal is raised while the
    // history batch is taken in and would be missed afterwards.
    QSignalSpy top(f.store.get(), &Store::row_to_top);
    f.chat_with(3, 10, 10);
    EXPECT_TRUE(f.store->placed);
    EXPECT_EQ(f.store->unread_mark, 8) << "three unread of ten: the line goes before the 8th";
    // The mark is a message id and the signal a row number counted from 0. Ten messages less three
    // unread leave seven read, so the line stands before id 8, which is row 7.
    ASSERT_GE(top.count(), 1);
    EXPECT_EQ(top.back()[0].toInt(), 7);

    TasksOpened more;
    // Counting 30 back from the 10 loaded messages would end before the start of the list, so the
    // mark stays at the first loaded id.
    more.chat_with(30, 10, 10);
    EXPECT_EQ(more.store->unread_mark, 1) << "more unread than loaded: before the first";

    TasksOpened none;
    // Without unread messages the placing still has to finish: `placed` turns true with no mark
    // set, and the store tells the core that reading may be reported.
    none.chat_with(0, 10, 10);
    EXPECT_TRUE(none.store->placed);
    EXPECT_FALSE(none.store->unread_mark);
    EXPECT_EQ(none.core().mark_reads.back(), true) << "no unread messages: reading may be reported at once";
}

TEST(StoreUnreadLine, WaitsOneSecondForTheNewestMessage) {
    TasksOpened f;
    // The history ends at id 10 while the chat says 99, so the store cannot yet tell which
    // messages are the unread ones and holds the line back.
    f.chat_with(2, 10, 99); // the newest message (99) is not loaded yet
    EXPECT_FALSE(f.store->placed);
    EXPECT_TRUE(f.store->divider_retry);
    // The two steps pin the wait to exactly one second. When it ends, the line is placed by what
    // is loaded: 10 - 2 = 8 read, so it goes before id 9.
    f.clock->advance(999ms);
    EXPECT_FALSE(f.store->placed);
    f.clock->advance(1ms);
    EXPECT_TRUE(f.store->placed);
    EXPECT_EQ(f.store->unread_mark, 9);

    // Another chat opened within that second: the wait does nothing.
    TasksOpened g;
    // The wait belongs to chat 5. Opening chat 6 must keep it from forcing the line in a chat it
    // was not started for, even after twice its length.
    g.chat_with(2, 10, 99);
    g.store->open(6);
    g.clock->advance(2s);
    EXPECT_FALSE(g.store->divider_forced);
}

TEST(StoreJumps, RevealHighlightAndMissingMessages) {
    TasksOpened f;
    f.chat_with(0, 10, 10);
    QSignalSpy failures(f.store.get(), &Store::failure);
    QSignalSpy reveal(f.store.get(), &Store::reveal_row);
    // The jump first asks the core to reveal the message. The fake core keeps the request with its
    // callback, and the test plays the answer: true when the message can be shown, false when it
    // is gone. The settle() after it lets the answer reach the store before anything is checked.
    f.store->jump(5, 4);
    ASSERT_EQ(f.core().reveals.size(), 1u);
    f.core().reveals.front().second(true);
    f.core().reveals.pop_front();
    settle();
    EXPECT_EQ(f.store->highlight, 4);
    EXPECT_EQ(reveal.count(), 1);
    // A jump into older messages leaves the end of the list, so the store must stop following it.
    EXPECT_TRUE(f.store->scrolled_away);
    EXPECT_FALSE(f.store->following);

    // A second jump within 1.5 s: the first highlight leaves it; the second clears after its own wait.
    f.clock->advance(1s);
    // The second jump starts at 1 s. The first highlight's wait would end at 1.5 s, so at 1.6 s
    // message 6 must still be lit. The last step reaches 2.5 s, which is 1.5 s after the second
    // jump, and the highlight goes.
    f.store->jump(5, 6);
    f.core().reveals.front().second(true);
    f.core().reveals.pop_front();
    settle();
    EXPECT_EQ(f.store->highlight, 6);
    f.clock->advance(600ms);
    EXPECT_EQ(f.store->highlight, 6);
    f.clock->advance(900ms);
    EXPECT_FALSE(f.store->highlight);

    // A message the server no longer has.
    f.store->jump(5, 77);
    f.core().reveals.front().second(false);
    f.core().reveals.pop_front();
    settle();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Этого сообщения больше нет");

    // A jump to a message not loaded yet completes with the batch that brings it.
    f.store->jump(5, 11);
    // The core says yes although row 11 is not in the timeline. The store then has nothing to
    // light up and keeps the wanted id in `jump_to` until a batch brings the row.
    f.core().reveals.front().second(true);
    f.core().reveals.pop_front();
    settle();
    EXPECT_EQ(f.store->jump_to, 11);
    // The ten loaded rows take indexes 0 to 9, so index 10 adds the new message at the end. The
    // same batch must both light it up and clear `jump_to`, or a later batch could repeat the
    // jump.
    f.batch({{"history",
              {{"conversation_id", 5},
               {"messages", {Json{{"insert", {{"index", 10}, {"row", message_row(11, 2)}}}}}}}}});
    EXPECT_EQ(f.store->highlight, 11);
    EXPECT_FALSE(f.store->jump_to);
}

TEST(StoreSettling, ClearsTheAwayStateOnlyAtTheEnd) {
    TasksOpened f;
    f.chat_with(0, 10, 10);
    // Drops what opening the chat may have reported, so that the entry checked at the end comes
    // from settling.
    f.core().seens.clear();
    f.store->scrolled_away = true;
    f.store->following = false;
    // The wait runs out while the list is not following its end, so nothing changes. Following the
    // end again does not revive it: settle_away() is called a second time and its 300 ms are
    // counted from there.
    f.store->settle_away();
    f.clock->advance(300ms);
    EXPECT_TRUE(f.store->scrolled_away) << "the list does not follow its end";
    f.store->following = true;
    f.store->settle_away();
    f.clock->advance(299ms);
    EXPECT_TRUE(f.store->scrolled_away);
    f.clock->advance(1ms);
    EXPECT_FALSE(f.store->scrolled_away);
    ASSERT_FALSE(f.core().seens.empty());
    // Coming to rest at the end also reports the last message as seen: chat 5, message 10.
    EXPECT_EQ(f.core().seens.back(), (std::pair<std::int64_t, std::int64_t>(5, 10)));
}

TEST(StoreScrolling, OlderPagesOneAtATimeAndSeenAtTheEnd) {
    TasksOpened f;
    f.chat_with(0, 10, 10);
    // The store gets a history cursor before any scrolling, so the requests that stay away below
    // are held back by the row number and not for want of a cursor.
    f.batch({{"cursor", "kept"}});
    // The first argument is the row the list stands at, the second whether it is away from its
    // end. Rows 8 and 7 mark the two sides of the limit: 8 asks for nothing, 7 asks for an older
    // page.
    f.store->scrolled(8, true);
    settle();
    EXPECT_TRUE(f.core().olders.empty()) << "row 8 is not near the top";
    // A plain "near the top" comparison would also accept -1, so a list without rows has to be
    // told apart.
    f.store->scrolled(-1, false);
    settle();
    EXPECT_TRUE(f.core().olders.empty()) << "a list without rows stands at no row";
    f.store->scrolled(7, true);
    settle();
    // Row 0 is nearer still, but the page asked for at row 7 has not come, and a second request
    // now would ask for the same page twice.
    f.store->scrolled(0, true);
    settle();
    ASSERT_EQ(f.core().olders.size(), 1u) << "one older request while a page loads";
    EXPECT_TRUE(f.store->loading_older);
    f.core().olders.front().second(true);
    f.core().olders.pop_front();
    settle();
    EXPECT_FALSE(f.store->loading_older);

    f.core().seens.clear();
    // Going from away to the end reports the last message. The second call finds the list already
    // there and must add nothing.
    f.store->scrolled(9, false);
    settle();
    f.store->scrolled(9, false);
    settle();
    EXPECT_EQ(f.core().seens.size(), 1u) << "back at the end: the last message is seen once";
}

TEST(StoreMentions, TheCacheSteps) {
    TasksOpened f;
    // The unread count of 3 agrees with the three ids the server gives below.
    f.batch({{"connection", connected(1)},
             {"conversations",
              {Json{{"reset", {chat_row(5, "g", 0, {{"unread_mentions", 3}, {"kind", "group"}})}}}}}});
    // Nothing is cached yet, so the first step has to ask for the ids. Their arrival reveals the
    // first one without another call.
    f.store->next_mention(5);
    ASSERT_EQ(f.core().requests.size(), 1u);
    v1::Response ids;
    for (int id : {10, 20, 30})
        ids.mutable_group_mentions()->add_message_ids(id);
    f.core().answer(ids);
    ASSERT_EQ(f.core().reveals.size(), 1u);
    EXPECT_EQ(f.core().reveals.back().first.second, 10);
    // The reveal of 10 is still unanswered in the fake core's queue, which is why the newest entry
    // is read with back().
    f.store->next_mention(5);
    EXPECT_TRUE(f.core().requests.empty()) << "the cached ids are used without a request";
    EXPECT_EQ(f.core().reveals.back().first.second, 20);

    // An empty answer changes nothing.
    f.batch({{"conversations",
              {Json{{"update",
                     {{"index", 0},
                      {"row", chat_row(5, "g", 0, {{"unread_mentions", 1}, {"kind", "group"}})}}}}}}});
    // The chat now counts 1 unread mention instead of 3, and this step goes to the server again.
    // The response carries no list of mentions, so the store must keep the id it still holds
    // rather than take the answer for an empty list.
    f.store->next_mention(5);
    f.core().answer(v1::Response{});
    EXPECT_EQ(f.store->mention_cache->ids.size(), 1u);
}

TEST(StoreMentions, TheListOffersEveryoneOnlyToAdmins) {
    TasksOpened f;
    // The feature is on for the whole connection. What differs is the account's role: chat 6 names
    // it an admin, chat 5 gives no role.
    f.batch({{"connection", connected(1, Json::array({"mention_all"}))},
             {"conversations",
              {Json{{"reset",
                     {chat_row(5, "g", 0, {{"kind", "group"}}),
                      chat_row(6, "h", 0, {{"kind", "group"}, {"role", "admin"}})}}}}}});
    v1::Response members;
    for (int id = 1; id <= 10; ++id)
        members.mutable_group_members()->add_members()->set_id(id);
    // The outer optional tells that the callback ran, the inner one whether it brought a list.
    // Both are tested before the list is read.
    std::optional<std::optional<std::vector<Member>>> got;
    f.store->find_mentions(5, "в").then(nullptr, [&](auto list) { got = std::move(list); });
    f.core().answer(members);
    ASSERT_TRUE(got && *got);
    // Ten members come back. The account itself, id 1, is left out, and the nine others are cut to
    // five. Id 0 is the entry for everyone, which chat 5 must not offer.
    EXPECT_EQ((*got)->size(), 5u);
    EXPECT_NE((*got)->front().id, 0);
    EXPECT_TRUE(std::none_of((*got)->begin(), (*got)->end(), [](const Member &m) { return m.id == 1; }));
    f.store->find_mentions(6, "").then(nullptr, [&](auto list) { got = std::move(list); });
    f.core().answer(members);
    // For the admin the entry for everyone comes first and is added to the five people, not
    // counted among them, which makes six.
    EXPECT_EQ((*got)->size(), 6u);
    EXPECT_EQ((*got)->front().id, 0);
}

TEST(StoreSearch, GenerationsCursorsAndTheQuery) {
    TasksOpened f;
    f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {chat_row(5, "Ann")}}}}}});
    // Both searches are sent, and the fake core answers the oldest request first. The answer to
    // "first" thus arrives when "second" is already the current query. It must neither fill the
    // list nor end the loading state.
    f.store->search(false, 5, "first", false);
    f.store->search(false, 5, "second", false);
    ASSERT_EQ(f.core().requests.size(), 2u);
    v1::Response first;
    auto *m = first.mutable_search_messages()->add_messages();
    m->set_id(1);
    m->set_conversation_id(5);
    m->set_sender_id(2);
    f.core().answer(first);
    EXPECT_TRUE(f.store->chat_search->hits.empty()) << "the first answer is stale";
    EXPECT_TRUE(f.store->chat_search->loading);
    v1::Response second;
    for (int id : {2, 3}) {
        auto *hit = second.mutable_search_messages()->add_messages();
        hit->set_id(id);
        hit->set_conversation_id(5);
        // One hit is the account's own and one the other person's, to cover both ways a hit gets
        // its name.
        hit->set_sender_id(id == 2 ? 1 : 2);
    }
    second.mutable_search_messages()->set_next_cursor("c1");
    f.core().answer(second);
    // The reference is good while this result stays in place. The checks after the next searches
    // read the store anew instead of using it.
    auto &found = *f.store->chat_search;
    ASSERT_EQ(found.hits.size(), 2u);
    EXPECT_EQ(found.hits[0].name, "Вы");
    EXPECT_TRUE(found.hits[0].mine);
    EXPECT_EQ(found.hits[1].name, "Ann") << "no sender name in a personal chat: the chat's name";
    EXPECT_EQ(found.cursor, "c1");

    // The last argument asks for the next page of the same query. The request has to carry the
    // cursor from the last answer, or the server would begin again from the start.
    f.store->search(false, 5, "second", true);
    ASSERT_EQ(f.core().requests.size(), 1u);
    EXPECT_EQ(f.core().requests.front().frame.search_messages().cursor(), "c1");
    f.store->search(false, 5, "second", true);
    EXPECT_EQ(f.core().requests.size(), 1u) << "no second page while one loads";
    // The second page brings ids 2 and 3 once more. The list stays at two hits, so hits are told
    // apart by id, and the missing cursor marks the end of the results.
    second.mutable_search_messages()->clear_next_cursor(); // the same ids again, without a cursor
    f.core().answer(second);
    EXPECT_EQ(f.store->chat_search->hits.size(), 2u);
    EXPECT_FALSE(f.store->chat_search->cursor);

    // The query: trimmed and cut to 128 characters at a character boundary.
    QString long_text = QStringLiteral("  ");
    // Two spaces and 200 emoji of two UTF-16 units make 402 units. Trimming leaves 400, and 128
    // characters take 256 of them. A cut by units could stop inside a surrogate pair and send a
    // broken character.
    for (int i = 0; i < 200; ++i)
        long_text += QStringLiteral("😀");
    f.store->search(true, 0, long_text, false);
    EXPECT_EQ(f.store->all_search->query.size(), 256) << "128 characters, each two UTF-16 units";
    EXPECT_EQ(QString::fromStdString(f.core().requests.back().frame.search_all().query()),
              f.store->all_search->query);
    // Ends the waiting request, so that the empty queue checked below shows that the blank query
    // sent none of its own.
    f.core().fail_request("timeout");
    EXPECT_TRUE(f.store->all_search->failed);
    // A query of spaces is empty once trimmed. It clears the results at once, and as no answer
    // will come, it must not leave the loading state on.
    f.store->search(true, 0, "   ", false);
    EXPECT_FALSE(f.store->all_search->loading);
    EXPECT_TRUE(f.store->all_search->hits.empty());
    EXPECT_TRUE(f.core().requests.empty());
}

TEST(StoreLinks, PreviewWaitsHalfASecondAndFollowsTheFirstLink) {
    TasksOpened f;
    f.batch({{"connection", connected(1, Json::array({"link_previews"}))}});
    // The text changes but its first link does not, so the two calls must lead to a single
    // request. The link ends at the space, and the words after it stay out of the URL.
    f.store->compose_link(5, "see https://a.org");
    f.store->compose_link(5, "see https://a.org and more");
    // Both calls were made at the same moment of the virtual clock, so 499 ms and 1 ms more show
    // the wait to be exactly half a second.
    f.clock->advance(499ms);
    EXPECT_TRUE(f.core().requests.empty());
    f.clock->advance(1ms);
    ASSERT_EQ(f.core().requests.size(), 1u);
    EXPECT_EQ(f.core().requests.front().frame.link_preview().url(), "https://a.org");
    v1::Response preview;
    preview.mutable_link_preview()->mutable_preview()->set_url("https://a.org");
    preview.mutable_link_preview()->mutable_preview()->set_title("A");
    f.core().answer(preview);
    ASSERT_TRUE(f.store->composer_link && f.store->composer_link->card);
    EXPECT_EQ(f.store->composer_link->card->title, "A");

    // A link typed and removed within the wait sends nothing.
    f.store->compose_link(5, "https://b.org");
    // Removing the link has to clear the composer's link at once and also disarm the wait, or a
    // preview would appear for a text without any link.
    f.store->compose_link(5, "nothing");
    f.clock->advance(1s);
    EXPECT_TRUE(f.core().requests.empty());
    EXPECT_FALSE(f.store->composer_link);
    // The same link in another chat is asked again.
    f.store->compose_link(5, "https://a.org");
    // Two calls within one wait, with the same link but another chat: one request is expected
    // after it.
    f.store->compose_link(6, "https://a.org");
    f.clock->advance(1s);
    EXPECT_EQ(f.core().requests.size(), 1u);
}

TEST(StoreLookUp, RefusalsAndUnexpectedAnswers) {
    TasksOpened f;
    std::optional<std::expected<v1::Response, QString>> got;
    f.store->look_up(false, "abc").then(nullptr, [&](auto r) { got = std::move(r); });
    v1::Response refused;
    // The server's own words are shown to the user as they are.
    refused.mutable_error()->set_message("Приглашение отозвано");
    f.core().answer(refused);
    EXPECT_EQ(got->error(), "Приглашение отозвано");
    f.store->look_up(false, "abc").then(nullptr, [&](auto r) { got = std::move(r); });
    v1::Response other;
    // Calling the mutable accessor is enough to set the field, so this is a valid response of the
    // wrong kind. It holds neither an error nor an invitation, and the store falls back to its own
    // text.
    other.mutable_typing();
    f.core().answer(other);
    EXPECT_EQ(got->error(), "Не удалось открыть приглашение");
}

TEST(StoreTyping, LinesInBothLanguages) {
    TasksOpened f;
    // The group's last sender is the one place where a person's name is given here, so user 2 can
    // be named in chat 5 and user 3 cannot.
    f.batch({{"connection", connected(1, Json::array({"typing"}))},
             {"conversations",
              {Json{{"reset",
                     {chat_row(
                          5, "g", 0,
                          {{"kind", "group"}, {"last_sender_id", "2"}, {"last_sender_name", "Анна Петрова"}}),
                      chat_row(6, "p")}}}}}});
    const auto now = f.clock->now();
    // The chat is looked up on each call and must be in the list, since the pointer is
    // dereferenced without a test.
    auto line = [&](std::int64_t chat) { return f.store->typing_line(*f.store->lists.find_chat(chat)); };
    f.store->live.typed(6, 2, true, now);
    EXPECT_EQ(line(6), "печатает…");
    f.store->live.typed(5, 2, true, now);
    EXPECT_EQ(line(5), "Анна печатает…");
    // The later time puts user 3 second. No name is known for them, so the line uses the general
    // word, while Anna is shown by her first name alone.
    f.store->live.typed(5, 3, true, now + 1ms);
    EXPECT_EQ(line(5), "Анна и Участник печатают…");
    // The counts cover the Russian plural rules: 3 and 22 take one form, 5 takes the other, 11
    // shows that the teens do not follow their last digit, and 21 that a number ending in 1 does
    // outside the teens.
    const struct {
        int typists;
        const char *russian;
    } plurals[] = {{3, "3 человека печатают…"},
                   {5, "5 человек печатают…"},
                   {11, "11 человек печатают…"},
                   {21, "21 человек печатают…"},
                   {22, "22 человека печатают…"}};
    for (const auto &p : plurals) {
        // Each case starts from nobody typing. Otherwise the typists of the last case would stay
        // and be counted again.
        f.store->live.typists.erase(5);
        for (int u = 0; u < p.typists; ++u)
            f.store->live.typed(5, 10 + u, true, now);
        EXPECT_EQ(line(5), QString::fromUtf8(p.russian)) << p.typists;
    }
    // The language is a global of the whole process. It is set back to Russian two lines below, or
    // every later check of a text in this program would meet English. The 22 typists are those
    // left by the last case.
    wemb::i18n::NOW = wemb::i18n::Lang::English;
    EXPECT_EQ(line(5), "22 people are typing…");
    EXPECT_EQ(line(6), "typing…");
    wemb::i18n::NOW = wemb::i18n::Lang::Russian;
    f.clock->advance(7s);
    EXPECT_FALSE(line(5)) << "a typing signal older than 6 seconds is not shown";

    // The user's own signal goes out only with the feature and while ready.
    f.store->say_typing(5, true);
    // This request stays unanswered, so the same count after the next call shows that without the
    // feature nothing more was sent.
    EXPECT_EQ(f.core().requests.size(), 1u);
    f.batch({{"connection", connected(1, Json::array())}});
    f.store->say_typing(5, true);
    EXPECT_EQ(f.core().requests.size(), 1u);
}

// A media back-end that counts as the live one.
struct LiveOpened : testing::Fixture {
    std::shared_ptr<testing::FakeCore> core = std::make_shared<testing::FakeCore>();
    std::shared_ptr<bridge::Signal> signal;
    // Plays the end of an opening by hand: the first waiting callback is moved out before its
    // place in the queue is removed, then called with a bridge. The test keeps a signal built on
    // the same wake and frames as that bridge, so raising it reaches the store.
    LiveOpened() {
        auto wake = std::make_shared<bridge::Wake>();
        auto frames = std::make_shared<bridge::Frames>();
        signal = std::make_shared<bridge::Signal>(wake, frames);
        auto done = std::move(openings.waiting.front());
        openings.waiting.pop_front();
        done(bridge::Bridge{core, std::make_shared<testing::FakeMedia>(), wake, frames, std::nullopt});
        settle();
    }
};

TEST(StoreColors, BatchesOfAtMost200AfterTheLastAnswer) {
    LiveOpened f;
    // The colours are kept for the whole process and not per store, so each test clears them at
    // its start and at its end. What one test asked about would otherwise show up in another's
    // batches.
    colors::forget();
    for (int id = 1; id <= 450; ++id)
        colors::lookup(id);
    f.clock->advance(1s);
    EXPECT_TRUE(f.core->requests.empty()) << "not ready, no feature: nothing is asked";
    f.signal->changed();
    settle();
    f.core->pull({{"connection", connected(1, Json::array({"profile_colors"}))}});
    std::vector<int> sizes;
    // 450 people make batches of 200, 200 and 50. The 900 ms after each request are three times
    // the wait that led to it, so what holds the next batch back is the missing answer. An answer
    // without colours is enough to let it go.
    for (int tick = 0; tick < 3; ++tick) {
        f.clock->advance(300ms);
        ASSERT_EQ(f.core->requests.size(), 1u) << tick;
        sizes.push_back(f.core->requests.front().frame.profile_colors().user_ids_size());
        f.clock->advance(900ms);
        EXPECT_EQ(f.core->requests.size(), 1u) << "the next batch waits for the answer";
        f.core->answer(v1::Response{});
    }
    EXPECT_EQ(sizes, (std::vector<int>{200, 200, 50}));
    colors::forget();
}

// A server's list of a hundred thousand colours, its people asked about last: read where it arrives,
// the UI thread gets one colour for each person asked about and nothing of the rest.
TEST(StoreColors, AHundredThousandColoursAreReadOffTheUiThread) {
    LiveOpened f;
    colors::forget();
    // Exactly one full batch, so a single answer settles everyone.
    for (int id = 1; id <= 200; ++id)
        colors::lookup(id);
    f.signal->changed();
    settle();
    f.core->pull({{"connection", connected(1, Json::array({"profile_colors"}))}});
    f.clock->advance(300ms);
    ASSERT_EQ(f.core->requests.size(), 1u);
    v1::ServerFrame frame;
    auto &given = *frame.mutable_response()->mutable_profile_colors();
    // The people nobody asked about come first, so a reader has to pass all of them to reach the
    // 200 that count.
    for (int i = 0; i < 100'000; ++i) {
        auto &c = *given.add_colors();
        c.set_user_id(1'000'000 + i);
        c.set_color(1);
    }
    for (int id = 1; id <= 200; ++id) {
        auto &c = *given.add_colors();
        c.set_user_id(id);
        // Gives a value that can be worked out from the id: person 5 gets 5, and person 200 gets
        // 4, as 200 = 28 * 7 + 4.
        c.set_color(id % 7);
    }
    // Said twice: the first stands.
    auto &again = *given.add_colors();
    again.set_user_id(5);
    again.set_color(0);
    // The request is taken out of the queue first, so the other thread works on its own callback
    // and never touches the fake core.
    auto asked = std::move(f.core->requests.front());
    f.core->requests.pop_front();
    std::atomic<bool> answered = false;
    // The frame is encoded here, on the test's thread, before the new one starts and before any
    // measuring. Calling the callback on the other thread is what makes the answer arrive away
    // from the UI thread.
    std::thread core([bytes = wemb_proto::encode(frame), done = std::move(asked.done), &answered]() mutable {
        done(std::move(bytes));
        answered = true;
    });
    double longest = 0;
    // The flag is read before the turn and not after it. When it is seen set, one more turn still
    // runs, so events posted just before the answer was marked done are measured too.
    for (bool last = false; !last;) {
        last = answered;
        // The thread's own CPU time is measured, so neither the wait for events nor the work of
        // the other thread counts towards a turn.
        const double turn = wemb_bench::thread_cpu_seconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
    }
    core.join();
    settle();
    EXPECT_LT(longest, 50.0) << "ms of one turn of the UI thread";
    // Person 5 was given 5 and then 0 in the same answer, and the first value has to stand.
    EXPECT_EQ(colors::lookup(5), 5);
    EXPECT_EQ(colors::lookup(200), 200 % 7);
    EXPECT_FALSE(colors::lookup(1'000'000).has_value()) << "nobody asked about them";
    colors::forget();
}

TEST(StoreColors, OnlyAPersonDrawnWhileTheyCanBeAskedStartsAWait) {
    LiveOpened f;
    colors::forget();
    f.signal->changed();
    settle();
    f.core->pull({{"connection", connected(1, Json::array({"profile_colors"}))}});
    // Other waits may already be on the clock, so the checks compare with this count instead of
    // with zero.
    const auto resting = f.clock->waiting();
    f.clock->advance(1s);
    EXPECT_TRUE(f.core->requests.empty());
    EXPECT_EQ(f.clock->waiting(), resting) << "nobody to ask about: no wait";

    // Drawn from another thread too: the first of a tick's people starts the one wait.
    std::thread([] { colors::lookup(7); }).join();
    // The thread before this line has been joined, so person 7 is surely noted first. This second
    // lookup in the same tick must join the wait already started, and settle() lets the notice
    // from the other thread arrive.
    colors::lookup(8);
    settle();
    EXPECT_EQ(f.clock->waiting(), resting + 1);
    f.clock->advance(300ms);
    ASSERT_EQ(f.core->requests.size(), 1u);
    EXPECT_EQ(f.core->requests.front().frame.profile_colors().user_ids_size(), 2);
    f.core->answer(v1::Response{});
    // The answer named no colours, yet both people now count as asked. If they did not, they would
    // be asked about again without end.
    f.clock->advance(1s);
    EXPECT_EQ(f.clock->waiting(), resting) << "all asked: no wait";
    colors::forget();
}

TEST(StoreLoops, PreparedOnceAndSweptWhenNotShown) {
    TasksOpened f;
    f.core().media["clip"] = "bytes";
    int started = 0, stopped_clips = 0;
    // The clip starter of the fixture's store returns an empty handle; count through a store of our own.
    StoreContext context;
    // The store made here shares the fixture's clock and openings, so the test moves its time and
    // completes its opening in the same way.
    context.clock = f.clock;
    context.opener = f.openings.opener();
    context.watch_network = false;
    context.animations = [] { return false; };
    bool paused = false;
    // The clip refers to variables of the test and counts its own destruction, which is how the
    // test sees that a loop was let go. Those variables are declared before the store, so they
    // outlive it and any clip it still holds.
    struct Counted final : video::Clip {
        bool &paused;
        int &stopped;
        video::Settings settings;
        Counted(bool &p, int &s, video::Settings how) : paused(p), stopped(s), settings(how) {}
        ~Counted() override { ++stopped; }
        void toggle() override {}
        void pause(bool now) override { paused = now; }
        void seek(double) override {}
        video::State state() const override { return {}; }
    };
    video::Settings asked;
    context.clip_player = [&](std::string, video::Settings settings) -> std::shared_ptr<video::Clip> {
        ++started;
        asked = settings;
        return std::make_shared<Counted>(paused, stopped_clips, settings);
    };
    Store store(bridge::DemoSource{}, "x", context);
    auto made = f.openings.open();
    made.core->media["clip"] = "bytes";
    // The second call comes before settle(), while the first is still fetching the bytes. It must
    // find the loop already under way, or the clip would be started twice.
    store.circle_loop("clip");
    store.circle_loop("clip");
    settle();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(paused) << "animations off: a new loop starts paused";
    EXPECT_TRUE(asked.loop && !asked.sound && asked.volume == 0.0f) << "a loop is silent and repeats";
    EXPECT_TRUE(store.sweeping);
    // After one second the loop has gone undrawn for less than 1.5 s and stays. After two it is
    // over the limit and goes, and with no loops left the sweeping stops as well.
    f.clock->advance(1s);
    EXPECT_EQ(store.loops.size(), 1u);
    f.clock->advance(1s);
    EXPECT_TRUE(store.loops.empty()) << "not drawn for 1.5 seconds: released";
    EXPECT_EQ(stopped_clips, 1);
    EXPECT_FALSE(store.sweeping);
    // The fake core has no bytes under this name. The failure is remembered, so drawing the same
    // circle again does not start another clip.
    store.circle_loop("missing");
    settle();
    EXPECT_TRUE(store.loops_failed.contains("missing"));
    store.circle_loop("missing");
    settle();
    EXPECT_EQ(started, 1);
}

TEST(StoreFollowers, TheStoresOwnPlayerReportsFromItsThreadAndEndsWithTheStore) {
    TasksOpened f;
    // Declared outside the inner block so that it outlives the store and can be called once more
    // after the store is gone.
    std::function<void(player::Update)> report;
    auto commands = std::make_shared<int>(0);
    std::weak_ptr<int> alive = commands;
    {
        StoreContext context;
        context.clock = f.clock;
        context.opener = f.openings.opener();
        context.watch_network = false;
        context.voice_player = [&](std::function<void(player::Update)> to_store) {
            report = std::move(to_store);
            // The returned function holds its own share of the counter. When the test gives up its
            // share below, the store's channel is the last owner, and the weak pointer shows
            // whether the store really lets go of it.
            return [commands](player::Command) { ++*commands; };
        };
        Store store(bridge::DemoSource{}, "x", context);
        commands.reset();
        ASSERT_TRUE(report);
        // The thread has ended by the time `playing` is checked, so the report has been made and
        // is waiting. The store's state changes in settle(), on the UI thread.
        std::thread([&] { report(player::Started{"v9"}); }).join();
        EXPECT_FALSE(store.playing) << "the report is queued to the UI thread";
        settle();
        ASSERT_TRUE(store.playing);
        EXPECT_EQ(store.playing->clip, "v9");
        store.stop_voice();
        EXPECT_EQ(*alive.lock(), 1);
        EXPECT_FALSE(store.playing);
    }
    EXPECT_TRUE(alive.expired()) << "the player's channel goes with the store";
    // A report after the store is gone is dropped.
    report(player::Finished{});
    settle();
}

TEST(StoreFollowers, PlayerAndNetwork) {
    TasksOpened f;
    QSignalSpy failures(f.store.get(), &Store::failure);
    // Progress with no clip started has nothing to belong to and must not make one up.
    f.store->player_update(player::Progress{true, 3.0});
    EXPECT_FALSE(f.store->playing);
    f.store->voice_loading = "v1";
    f.store->player_update(player::Started{"v1"});
    f.store->player_update(player::Progress{true, 2.5});
    // A new clip starts from the beginning: neither the position of 2.5 nor the paused flag of
    // "v1" may carry over.
    f.store->player_update(player::Started{"v2"});
    EXPECT_EQ(f.store->playing->clip, "v2");
    EXPECT_EQ(f.store->playing->position, 0.0);
    EXPECT_FALSE(f.store->playing->paused);
    f.store->voice_loading = "v3";
    // "v2" is playing while "v3" loads. The failure ends both, but it is the loading file that
    // gets marked as broken.
    f.store->player_update(player::Failed{"Не удалось воспроизвести сообщение"});
    EXPECT_FALSE(f.store->playing || f.store->voice_loading);
    EXPECT_EQ(failures.count(), 1);
    // The file that did not play is marked for its card; a failure with nothing loading marks nothing.
    EXPECT_EQ(f.store->voice_broken, std::set<std::string>{"v3"});
    // Nothing is loading any more, so the same failure must leave the set as it was.
    f.store->player_update(player::Failed{"Не удалось воспроизвести сообщение"});
    EXPECT_EQ(f.store->voice_broken, std::set<std::string>{"v3"});

    // The second argument is a running count of network changes. The count of 1 seen while offline
    // is remembered without a report, so coming back with 1 is no news, and the 2 that follows
    // while online is the first to reach the core.
    f.store->network_update(true, 0);
    f.store->network_update(false, 1);
    EXPECT_FALSE(f.store->online);
    EXPECT_EQ(f.core().network_changes, 0) << "a change while offline is not reported";
    f.store->network_update(true, 1);
    EXPECT_EQ(f.core().network_changes, 0) << "back online with the same count";
    f.store->network_update(true, 2);
    EXPECT_EQ(f.core().network_changes, 1);
}

TEST(StoreSections, NotificationsAndThreadRefreshes) {
    TasksOpened f;
    v1::Space space;
    space.set_id(50);
    auto *section = space.add_sections();
    section->set_id(5);
    section->set_notify("all");
    f.store->community = Community::from(space);
    QSignalSpy failures(f.store.get(), &Store::failure);
    // The new value shows before the server has answered. The refusal must therefore both bring
    // back "all" and tell the user why.
    f.store->notify_section(5, QStringLiteral("none"));
    EXPECT_EQ(f.store->community->section(5)->notify, "none") << "shown at once";
    v1::Response refused;
    refused.mutable_error()->set_message("Нельзя");
    f.core().answer(refused);
    EXPECT_EQ(f.store->community->section(5)->notify, "all");
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Нельзя");

    // Four change pushes for the shown channel within 400 ms: one refresh of its thread summaries.
    f.batch({{"history", {{"conversation_id", 5}, {"messages", Json::array()}}}});
    v1::ServerFrame changed;
    changed.mutable_changed()->set_conversation_id(5);
    // The pushes come at 0, 50, 100 and 150 ms, and the loop ends at 200. With 250 ms more the
    // clock stands at 450, past 400 ms from the first push but just 300 from the last. The request
    // thus shows that later pushes do not start the wait anew.
    for (int i = 0; i < 4; ++i) {
        f.made.signal->frame(changed);
        settle();
        f.clock->advance(50ms);
    }
    EXPECT_TRUE(f.core().requests.empty());
    f.clock->advance(250ms);
    ASSERT_EQ(f.core().requests.size(), 1u);
    EXPECT_FALSE(f.core().requests.front().frame.threads().has_archived());
    v1::Response threads;
    auto *info = threads.mutable_threads()->add_threads();
    info->set_root_id(9);
    info->set_title("T");
    f.core().answer(threads);
    // The summaries are kept under the id of the thread's first message, here 9.
    EXPECT_EQ(f.store->thread_summaries.at(9).title, "T");

    // Watching a story older than the highest one read still sends both requests.
    f.store->stories = {stories::Author{7, "A", std::nullopt, {}, 10, 10}};
    // The author is already read up to 10, so watching story 5 must not move the mark back.
    f.store->watched(7, 5);
    EXPECT_EQ(f.store->stories[0].max_read_id, 10);
    ASSERT_EQ(f.core().requests.size(), 1u);
    EXPECT_TRUE(f.core().requests.front().frame.has_stories_view());
    // The view is sent first and the read after it. The view's failure must not stop the read,
    // which is the one request waiting afterwards.
    f.core().fail_request("timeout");
    ASSERT_EQ(f.core().requests.size(), 1u);
    EXPECT_TRUE(f.core().requests.front().frame.has_stories_read());
}

} // namespace
} // namespace wemb::store
