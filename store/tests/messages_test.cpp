/*
 * Checks the store's message functions against a real database in a temporary directory: saving,
 * searching, paging, reconciling a page, purging and the live timeline. The tests go through the
 * fixture, whose write and read helpers run a function on a Connection and unwrap its Result.
 * Saving does more than add rows: it also takes the matching entry out of the outbox, keeps the
 * search text current and leads to batches for open timelines. The later timeline tests apply
 * those batches to a copy of the rows and compare it with a fresh query, so the order of the
 * changes matters.
 */
#include <random>

#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/cut.hpp"
#include "store/messages.hpp"
#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/tests/records_support.hpp"
#include "store/tests/support.hpp"

namespace wemb_store::messages {
namespace {

using testing::message;
using testing::value;

// Keeps the order of the list, so comparisons check sorting as well as membership.
std::vector<std::int64_t> ids_of(const std::vector<Message> &list) {
    std::vector<std::int64_t> out;
    for (const auto &m : list)
        out.push_back(m.id());
    return out;
}

class Messages : public ::testing::Test {
protected:
    // Gives the test the plain value out of the Result. A call that is expected to fail uses
    // store.write_blocking directly and looks at the error.
    template <class F> auto write(F f) { return value(store.write_blocking(f)); }
    template <class F> auto read(F f) { return value(store.read_blocking(f)); }
    void save_all(std::vector<Message> list) {
        // Saves the whole list in one write. ASSERT_TRUE returns from this helper alone, so the
        // calling test goes on after a failed save.
        auto done = store.write_blocking([&](Connection &c) { return save(c, list); });
        ASSERT_TRUE(done) << done.error().message();
    }
    std::vector<std::int64_t> stored(std::int64_t chat) {
        // Starting at the lowest possible id selects all stored messages of the chat.
        return ids_of(read([&](Connection &c) { return since(c, chat, INT64_MIN); }));
    }
    std::int64_t scalar(const char *sql) {
        return read([&](Connection &c) { return Result<std::int64_t>(testing::scalar(c, sql)); });
    }

    // Declared before store: members are destroyed in reverse order, so the database closes before
    // its directory goes.
    testing::TempDir dir;
    Store store = testing::open_store(dir / "core.db");
};

TEST_F(Messages, SavingTakesTheEntryOutOfTheQueue) {
    // Three queued sends with one upload each. Saving messages with the client ids "sent" and
    // "thread" must take out those two entries together with their uploads, which leaves one entry
    // and one upload.
    write([](Connection &c) -> Result<void> {
        for (const char *key : {"sent", "thread", "other"}) {
            outbox::Queued e;
            e.key = key;
            e.request = Bytes("r");
            WEMB_CHECK(outbox::enqueue(c, e));
            WEMB_CHECK(outbox::set_uploads(
                c, key, std::vector<outbox::Upload>{{"u", outbox::UploadKind::Photo, "f", {}, false}}));
        }
        return {};
    });
    auto in_thread = message(1, 5, "reply", "thread");
    // A reply inside a thread clears its queue entry like any other message, but it is not among
    // the chat's rows, which are 4, 6 and 7.
    in_thread.set_thread_id(4);
    save_all({message(1, 4, "hello", "sent"), in_thread, message(1, 6, "no client id"),
              message(1, 7, "empty", "")});

    auto queued = read([](Connection &c) { return outbox::list(c); });
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].key, "other");
    EXPECT_EQ(scalar("SELECT count(*) FROM outbox_uploads"), 1);
    EXPECT_EQ(stored(1), (std::vector<std::int64_t>{4, 6, 7}));
    // An empty client id is stored as an empty string and so stays distinct from a missing one,
    // which is NULL.
    EXPECT_EQ(scalar("SELECT count(*) FROM messages WHERE client_message_id = ''"), 1);
}

TEST_F(Messages, SavingAgainKeepsTheRowAndTakesTheNewValues) {
    save_all({message(1, 10, "first", "c1")});
    // The search index refers to rows by local_id, so a second save has to update the row and not
    // replace it by one with a new number. The value is read while just one chat has a message 10.
    auto local_id = scalar("SELECT local_id FROM messages WHERE id = 10");
    save_all({message(2, 10, "other chat"), message(1, 10, "second")});
    EXPECT_EQ(scalar("SELECT local_id FROM messages WHERE conversation_id = 1 AND id = 10"), local_id);
    // The second save carries no client id, and NULL takes the place of "c1": the new record wins
    // even where it has no value.
    EXPECT_EQ(scalar("SELECT count(*) FROM messages WHERE conversation_id = 1 AND client_message_id IS NULL "
                     "AND text = 'second'"),
              1);
    auto got = read([](Connection &c) { return since(c, 1, 0); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(wemb_proto::equal(got[0], message(1, 10, "second")));
    // The index follows the text, so the old word no longer finds the message.
    EXPECT_EQ(ids_of(read([](Connection &c) { return search(c, "first", 10); })),
              std::vector<std::int64_t>{});
    EXPECT_EQ(ids_of(read([](Connection &c) { return search(c, "second", 10); })),
              std::vector<std::int64_t>{10});
}

// A peer's message with a megabyte in every one-line string: what is stored, and so every row the
// timeline makes of it, holds a line's worth of each; the texts a view bounds itself and the addresses
// it opens are kept as they came, and the search still finds the whole text.
TEST_F(Messages, AMessageIsKeptWithItsOneLineStringsCut) {
    const std::string huge(1 << 20, 'x');
    Message hostile = message(1, 4, huge + "needle", "client");
    hostile.set_sender_name(huge);
    hostile.set_forward_sender_name(huge);
    hostile.set_forward_text(huge);
    hostile.mutable_media()->set_name(huge);
    hostile.mutable_link_preview()->set_title(huge);
    hostile.mutable_link_preview()->set_url("https://a.example/" + huge);
    hostile.mutable_reply_preview()->set_sender_name(huge);
    hostile.add_entities()->set_url("https://b.example/" + huge);
    hostile.add_reactions()->set_emoji(huge);
    hostile.mutable_sticker()->set_set(huge);
    Message plain = message(1, 5, "hello");
    // A name exactly at the bound, to show that cutting starts one character later.
    plain.set_sender_name(std::string(wemb_proto::kLineCharacters, 'n'));
    save_all({hostile, plain});

    // Eleven strings of a megabyte go in. Seven are cut and four stay whole, namely the text, the
    // forwarded text and two addresses, so the record is a little over 4 MiB and under this bound.
    EXPECT_LT(scalar("SELECT length(data) FROM messages WHERE id = 4"), 6 * (1 << 20));
    const auto got = read([](Connection &c) { return since(c, 1, INT64_MIN); });
    ASSERT_EQ(got.size(), 2u);
    // A cut line has kLineCharacters characters followed by an ellipsis, so it is one character
    // longer than the bound itself.
    const std::string cut = std::string(wemb_proto::kLineCharacters, 'x') + "\u2026";
    const Message &m = got[0];
    for (const std::string *line :
         {&m.sender_name(), &m.forward_sender_name(), &m.media().name(), &m.link_preview().title(),
          &m.reply_preview().sender_name(), &m.reactions(0).emoji(), &m.sticker().set()})
        EXPECT_EQ(*line, cut);
    EXPECT_EQ(m.text(), hostile.text());
    EXPECT_EQ(m.forward_text(), huge);
    EXPECT_EQ(m.link_preview().url(), hostile.link_preview().url());
    EXPECT_EQ(m.entities(0).url(), hostile.entities(0).url());
    EXPECT_EQ(m.client_message_id(), "client");
    EXPECT_TRUE(wemb_proto::equal(got[1], plain)) << "a line within the bound is kept whole";
    EXPECT_EQ(ids_of(read([](Connection &c) { return search(c, "needle", 10); })),
              (std::vector<std::int64_t>{4}));
}

TEST_F(Messages, SearchTextAndSearch) {
    // Text and forwarded text are joined by a line break, and an empty part adds none: "x" and "y"
    // give "x\ny", while "abc" alone stays "abc".
    auto forwarded = message(1, 1, "x");
    forwarded.set_forward_text("y");
    EXPECT_EQ(search_text(forwarded), "x\ny");
    auto only_forward = message(1, 2, "");
    only_forward.set_forward_text("abc");
    EXPECT_EQ(search_text(only_forward), "abc");
    auto empty_forward = message(1, 3, "plain");
    empty_forward.set_forward_text("");
    EXPECT_EQ(search_text(empty_forward), "plain");

    save_all({forwarded, only_forward, empty_forward, message(1, 4, "Привет, мир"),
              message(2, 5, "he said \"hi\" OR"), message(2, 6, "100% sure_thing")});
    struct Case {
        const char *query;
        std::vector<std::int64_t> ids;
    };
    // Queries are matched as plain substrings, across spaces and punctuation. Quotes, %, _ and
    // words such as AND have no special meaning, and the Cyrillic query matches in spite of its
    // capitals. "hi" is found inside "sure_thing" as well as between quotes, the higher id first.
    // An empty query finds nothing.
    for (const auto &c : {Case{"abc", {2}}, Case{"ПРИВЕТ", {4}}, Case{"вет, м", {4}}, Case{"\"hi\" OR", {5}},
                          Case{"hi", {6, 5}}, Case{"0%", {6}}, Case{"e_t", {6}}, Case{"x", {1}},
                          Case{"AND", {}}, Case{"", {}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids_of(read([&](Connection &conn) { return search(conn, c.query, 10); })), c.ids);
    }
}

// The search reads only the rows it keeps; what it returns, and in which order, is what sorting the
// whole records gives, ties of time and id across chats included.
TEST_F(Messages, SearchReturnsWhatSortingTheRecordsReturns) {
    std::vector<Message> list;
    std::uint32_t rng = 7;
    // A small generator with a fixed start, so each run has the same data. The shift drops the
    // lowest bits, which repeat after few steps in a generator of this kind.
    auto next = [&] { return rng = rng * 1103515245u + 12345u, rng >> 8; };
    for (int i = 0; i < 400; ++i) {
        // Twelve chats with 40 ids each make 480 pairs for 400 messages. A pair may come up twice,
        // and the later message then takes over the row of the earlier one.
        const std::int64_t chat = 1 + next() % 12;
        const std::int64_t id = 1 + next() % 40; // the same id in several chats
        auto m =
            message(chat, id, next() % 3 ? "a needle in " + std::to_string(i) : "hay " + std::to_string(i));
        m.set_created_at(1700000000 + next() % 25); // and the same time for many ids
        list.push_back(std::move(m));
    }
    save_all(list);
    // Small limits can cut the result inside a group of equal times, where a wrong order shows;
    // 1,000 is more than there are rows and returns all matches.
    for (std::uint64_t limit : {1u, 7u, 50u, 1000u}) {
        SCOPED_TRACE(limit);
        auto found = read([&](Connection &c) { return search(c, "needle", limit); });
        auto sorted = read([&](Connection &c) -> Result<std::vector<Bytes>> {
            auto stmt =
                WEMB_TRY(c.prepare("SELECT m.data FROM messages_fts f JOIN messages m ON m.local_id = "
                                   "f.rowid WHERE messages_fts MATCH ?1 ORDER BY m.created_at DESC, "
                                   "m.id DESC LIMIT ?2"));
            // The inner quotes make the word a phrase in the full-text query language.
            WEMB_CHECK(stmt.bind("\"needle\"", static_cast<std::int64_t>(limit)));
            std::vector<Bytes> rows;
            while (WEMB_TRY(stmt.step()))
                rows.push_back(WEMB_TRY(stmt.blob(0)));
            return rows;
        });
        ASSERT_EQ(found.size(), sorted.size());
        // Compares encoded records, so messages with the same id from different chats are not
        // taken for each other.
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(wemb_proto::encode(found[i]), sorted[i]) << i;
    }
}

TEST_F(Messages, ReconcilePage) {
    // gap is what reconcile_page returns: true if expected is given and is not on the page. A gap
    // or replace drops the chat's stored rows in favour of the page. Otherwise the page decides
    // from its lowest id upwards: {10, 12} against 8 to 13 removes 11 and 13 and keeps 8 and 9. An
    // empty page with nothing expected changes nothing.
    struct Case {
        const char *name;
        std::vector<std::int64_t> page;
        std::optional<std::int64_t> expected;
        bool replace;
        bool gap;
        std::vector<std::int64_t> after;
    };
    const std::vector<std::int64_t> before = {8, 9, 10, 11, 12, 13};
    for (const auto &c : {
             Case{"expected id missing from an empty page", {}, 13, false, true, {}},
             Case{"expected id missing", {12, 14}, 13, false, true, {12, 14}},
             Case{"page contradicts the stored ids above its lowest",
                  {10, 12},
                  std::nullopt,
                  false,
                  false,
                  {8, 9, 10, 12}},
             Case{"expected id present", {10, 12, 13}, 13, false, false, {8, 9, 10, 12, 13}},
             Case{"replace", {12}, std::nullopt, true, false, {12}},
             Case{"empty page, nothing expected", {}, std::nullopt, false, false, before},
         }) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, since rows left by the one before would change the
        // outcome.
        ASSERT_TRUE(store.write_blocking(
            [](Connection &conn) { return conn.execute_batch("DELETE FROM messages"); }));
        std::vector<Message> old_rows, page;
        for (auto id : before)
            old_rows.push_back(message(1, id));
        // Id 11 is one that some of the pages delete from chat 1, so a delete that left the chat
        // out of its condition would show here.
        old_rows.push_back(message(2, 11)); // another chat is never touched
        save_all(old_rows);
        for (auto id : c.page)
            page.push_back(message(1, id, "new"));
        EXPECT_EQ(
            write([&](Connection &conn) { return reconcile_page(conn, 1, page, c.expected, c.replace); }),
            c.gap);
        EXPECT_EQ(stored(1), c.after);
        EXPECT_EQ(stored(2), std::vector<std::int64_t>{11});
    }
}

TEST_F(Messages, PagingQuestions) {
    std::vector<Message> list;
    for (std::int64_t id : {3, 5, 7, 9})
        list.push_back(message(1, id));
    save_all(list);
    auto ask = [&](auto f) { return read([&](Connection &c) { return f(c); }); };
    // nth_newest counts from 1 and treats 0 like 1. Asked for more rows than there are, it gives
    // the oldest, and an empty chat gives nullopt.
    EXPECT_EQ(ask([](Connection &c) { return nth_newest(c, 1, 0); }), 9);
    EXPECT_EQ(ask([](Connection &c) { return nth_newest(c, 1, 1); }), 9);
    EXPECT_EQ(ask([](Connection &c) { return nth_newest(c, 1, 3); }), 5);
    EXPECT_EQ(ask([](Connection &c) { return nth_newest(c, 1, 99); }), 3);
    EXPECT_EQ(ask([](Connection &c) { return nth_newest(c, 1, UINT64_MAX); }), 3);
    EXPECT_EQ(ask([](Connection &c) { return nth_newest(c, 2, 1); }), std::nullopt);
    // Steps back from an id that need not be stored: one row before 6 is 5. With 0 steps the
    // answer is the next id above, 7, or the newest, 9, if there is none above. Too many steps end
    // at the oldest row.
    EXPECT_EQ(ask([](Connection &c) { return before(c, 1, 6, 0); }), 7);
    EXPECT_EQ(ask([](Connection &c) { return before(c, 1, 6, 1); }), 5);
    EXPECT_EQ(ask([](Connection &c) { return before(c, 1, 100, 0); }), 9);
    EXPECT_EQ(ask([](Connection &c) { return before(c, 1, 6, UINT64_MAX); }), 3);
    EXPECT_EQ(ask([](Connection &c) { return count(c, 1, std::nullopt); }), 4u);
    EXPECT_EQ(ask([](Connection &c) { return count(c, 1, 7); }), 2u);
    EXPECT_EQ(ask([](Connection &c) { return count(c, 2, std::nullopt); }), 0u);
    EXPECT_EQ(ids_of(ask([](Connection &c) { return since(c, 1, 5); })),
              (std::vector<std::int64_t>{5, 7, 9}));
    // newest picks from the end but returns the rows in ascending order. UINT64_MAX is beyond
    // SQLite's signed 64-bit integers and must still mean all rows.
    EXPECT_EQ(ids_of(ask([](Connection &c) { return newest(c, 1, 2); })), (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(ids_of(ask([](Connection &c) { return newest(c, 1, 0); })), std::vector<std::int64_t>{});
    EXPECT_EQ(ids_of(ask([](Connection &c) { return newest(c, 1, UINT64_MAX); })),
              (std::vector<std::int64_t>{3, 5, 7, 9}));
    EXPECT_TRUE(ask([](Connection &c) { return has(c, 1, 5); }));
    EXPECT_FALSE(ask([](Connection &c) { return has(c, 1, 6); }));
}

TEST_F(Messages, PurgeDeleteAndClientIds) {
    save_all({message(1, 1, "a", "k1", 10), message(1, 2, "b", {}, 20), message(1, 3, "c", {}, 10),
              message(1, 4, "d", {}, 10), message(2, 2, "e", {}, 10)});
    // Deletes, within one chat, the rows up to and including id 3 whose last argument to message
    // was 10. Rows 1 and 3 go; row 2 has 20 and row 4 is past the bound. The later call with 99
    // matches no row, although its id bound covers them all.
    EXPECT_EQ(write([](Connection &c) { return purge(c, 1, 10, 3); }), 2u);
    EXPECT_EQ(stored(1), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(write([](Connection &c) { return purge(c, 1, 99, 100); }), 0u);
    EXPECT_EQ(stored(2), std::vector<std::int64_t>{2});

    // 404 is not stored; naming it is no error and does not keep 4 from being removed.
    write([](Connection &c) { return remove(c, 1, std::vector<std::int64_t>{4, 404}); });
    EXPECT_EQ(stored(1), std::vector<std::int64_t>{2});

    save_all({message(3, 1, "x", "k3")});
    // The lookup by client id names no chat and finds the message in chat 3.
    auto found = read([](Connection &c) { return by_client_id(c, "k3"); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->conversation_id(), 3);
    EXPECT_FALSE(read([](Connection &c) { return by_client_id(c, "k1"); })); // purged

    // A record that no longer decodes fails the reads and deletes nothing.
    write([](Connection &c) {
        return c.execute_batch("UPDATE messages SET data = x'0a' WHERE conversation_id = 1");
    });
    // The row left in chat 1 has the value 20 and an id below 100, so with an intact record it
    // would match. The rows are counted in SQL afterwards, since reading them through since would
    // fail on the same record.
    auto purged = store.write_blocking([](Connection &c) { return purge(c, 1, 20, 100); });
    ASSERT_FALSE(purged);
    EXPECT_TRUE(purged.error().is<error::Corrupt>());
    EXPECT_EQ(stored(2), std::vector<std::int64_t>{2});
    EXPECT_EQ(scalar("SELECT count(*) FROM messages WHERE conversation_id = 1"), 1);
}

TEST_F(Messages, TimelineWindowSlides) {
    std::vector<Message> list;
    for (std::int64_t id = 1; id <= 200; ++id)
        list.push_back(message(1, id));
    save_all(list);
    // The two shapes of a timeline: the newest 200 rows, which slide, and the rows from id 150 on,
    // which grow. 150 to 200 inclusive makes 51 rows.
    auto window = store.observe_blocking(Timeline{1, std::nullopt, 200});
    auto from = store.observe_blocking(Timeline{1, 150, 0});
    ASSERT_TRUE(window && from);
    ASSERT_EQ(window->rows.size(), 200u);
    ASSERT_EQ(from->rows.size(), 51u);

    auto fresh = message(1, 201, "new");
    save_all({fresh});
    auto batch = testing::next(*window);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->size(), 2u);
    // The changes of a batch apply one after the other. Removing row 0 leaves 199 rows, so the new
    // one goes in at index 199, the end.
    EXPECT_EQ(std::get<diff::Remove>((*batch)[0]).index, 0u);
    auto &inserted = std::get<diff::Insert<Message>>((*batch)[1]);
    EXPECT_EQ(inserted.index, 199u);
    EXPECT_TRUE(wemb_proto::equal(inserted.row, fresh));
    batch = testing::next(*from);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->size(), 1u);
    // Nothing leaves this timeline; the new row follows the 51 already there.
    EXPECT_EQ(std::get<diff::Insert<Message>>((*batch)[0]).index, 51u);

    // An edit is an update in place; another chat's message changes nothing.
    save_all({message(1, 180, "edited"), message(2, 1, "elsewhere")});
    batch = testing::next(*window);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->size(), 1u);
    // The window now starts at id 2, so id 180 is at index 178.
    EXPECT_EQ(std::get<diff::Update<Message>>((*batch)[0]).index, 178u);
    save_all({message(2, 2, "elsewhere")});
    EXPECT_FALSE(testing::next(*window));
    // Saved again unchanged, the window's rows are rewritten and nothing is sent; a second edit of the
    // same message is an update again.
    save_all({message(1, 180, "edited")});
    EXPECT_FALSE(testing::next(*window));
    save_all({message(1, 180, "edited twice")});
    batch = testing::next(*window);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->size(), 1u);
    EXPECT_EQ(std::get<diff::Update<Message>>((*batch)[0]).index, 178u);
    EXPECT_EQ(std::get<diff::Update<Message>>((*batch)[0]).row.text(), "edited twice");
}

// A window's batches keep a copy equal to running its query again, whatever the writes: the refresh takes
// unchanged rows over from its last run and decodes the rest, and finds rows that moved far, as after a
// run of deletions or many edits at once.
TEST_F(Messages, TimelineBatchesKeepACopyEqualToARerun) {
    std::vector<Message> list;
    for (std::int64_t id = 1; id <= 120; ++id)
        list.push_back(message(1, id, "m" + std::to_string(id)));
    save_all(list);
    auto window = store.observe_blocking(Timeline{1, std::nullopt, 100});
    auto from = store.observe_blocking(Timeline{1, 40, 0});
    ASSERT_TRUE(window && from);
    // Copies of the first rows, which from here on change through the batches alone.
    auto mirror = window->rows, mirror_from = from->rows;

    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(11);
    std::int64_t next_id = 121;
    for (int step = 0; step < 60; ++step) {
        std::vector<Message> edits;
        std::vector<std::int64_t> gone;
        switch (rng() % 4) {
        case 0:
            for (auto n = rng() % 3 + 1; n > 0; --n)
                edits.push_back(message(1, next_id++, "new"));
            break;
        case 1: // enough edits that the refresh looks in its map
            // Ids are drawn from 1 to next_id, so an edit may hit a deleted id, or one not given
            // out yet, and then adds a row, possibly one below the window.
            for (auto n = rng() % 20 + 1; n > 0; --n)
                edits.push_back(
                    message(1, std::int64_t(rng() % next_id) + 1, "edit " + std::to_string(step)));
            break;
        case 2: { // a run of rows out of the middle
            const auto first = std::int64_t(rng() % next_id) + 1;
            for (auto id = first; id < first + std::int64_t(rng() % 15) + 1; ++id)
                gone.push_back(id);
            break;
        }
        default: // the same bytes again
            edits = read([&](Connection &c) { return newest(c, 1, 5); });
        }
        // Edits and deletions go into the same write. In each step at least one of the two lists
        // is empty, and both calls have to accept that.
        write([&](Connection &c) -> Result<void> {
            WEMB_CHECK(save(c, edits));
            return remove(c, 1, gone);
        });
        // Takes batches until none is waiting, so that both copies are up to date before they are
        // compared.
        for (auto [live, copy] : {std::pair{&*window, &mirror}, std::pair{&*from, &mirror_from}})
            while (auto batch = testing::next(*live))
                for (const auto &change : *batch)
                    ASSERT_TRUE(change.apply(*copy));
        // Uses the bounds of the two timelines, the newest 100 and the rows from id 40, so size,
        // order and content must agree with the copies.
        auto rerun_newest = read([](Connection &c) { return newest(c, 1, 100); });
        auto rerun_since = read([](Connection &c) { return since(c, 1, 40); });
        for (auto [copy, rerun] :
             {std::pair{&mirror, &rerun_newest}, std::pair{&mirror_from, &rerun_since}}) {
            ASSERT_EQ(copy->size(), rerun->size()) << "after step " << step;
            for (std::size_t i = 0; i < copy->size(); ++i)
                ASSERT_TRUE(wemb_proto::equal((*copy)[i], (*rerun)[i]))
                    << "after step " << step << " row " << i;
        }
    }
}

// A row that no longer decodes fails the refresh, which keeps its last rows whole: once the row is fixed,
// the next batch is the one change since.
TEST_F(Messages, TimelineKeepsItsRowsOverARowThatFailsToDecode) {
    std::vector<Message> list;
    for (std::int64_t id = 1; id <= 30; ++id)
        list.push_back(message(1, id, "m"));
    save_all(list);
    auto window = store.observe_blocking(Timeline{1, std::nullopt, 30});
    ASSERT_TRUE(window);

    // Set up before the row is broken, so that it catches the message of the failed refresh. The
    // failure shows in the log, while the observer gets no batch.
    testing::LogCapture log("wemb_store::live");
    write([](Connection &c) -> Result<void> {
        return c.execute_batch("UPDATE messages SET data = x'ff' WHERE id = 20");
    });
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_FALSE(testing::next(*window));

    save_all({message(1, 20, "fixed")});
    auto batch = testing::next(*window);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->size(), 1u);
    // Id 20 is at index 19 of the rows 1 to 30. A refresh that had lost its earlier rows would
    // have more to send than this one update.
    EXPECT_EQ(std::get<diff::Update<Message>>((*batch)[0]).index, 19u);
    auto mirror = window->rows;
    ASSERT_TRUE((*batch)[0].apply(mirror));
    // The rows around the bad one came through whole: the window slides by one as it would have.
    save_all({message(1, 31, "new")});
    batch = testing::next(*window);
    ASSERT_TRUE(batch);
    // One change takes id 1 out at the front and one adds id 31 at the end, as the window holds 30
    // rows.
    EXPECT_EQ(batch->size(), 2u);
    for (const auto &change : *batch)
        ASSERT_TRUE(change.apply(mirror));
    auto rerun = read([](Connection &c) { return newest(c, 1, 30); });
    ASSERT_EQ(mirror.size(), rerun.size());
    for (std::size_t i = 0; i < mirror.size(); ++i)
        EXPECT_TRUE(wemb_proto::equal(mirror[i], rerun[i])) << "row " << i;
}

} // namespace
} // namespace wemb_store::messages
