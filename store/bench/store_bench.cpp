// Saving a page, refreshing a live timeline and searching, each beside its bare SQLite counterpart.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "runtime/bench/ratios.hpp"
#include "store/messages.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace {

using namespace wemb_store;
using messages::Message;

// Derived from the index alone, so the key is the same on every call. The save and timeline files
// are each opened twice, once as a Store and once as a bare connection, and both must be given the
// same key.
Key bench_key() {
    std::array<std::uint8_t, Key::size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return Key(bytes);
}

// The benchmark's folder, removed at exit after the stores in it: it is made before any of them, so
// its destructor runs after theirs.
struct Folder {
    Folder() {
        // mkdtemp replaces the trailing X characters in place, which is why it gets the string's
        // own buffer and why `pattern` is the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "wemb-store-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~Folder() {
        // With an error code remove_all does not throw on a file system error, which would end the
        // process if it left a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

const std::filesystem::path &bench_folder() {
    // Made on the first call. The functions that open stores call this inside their own static
    // initialisers, so the folder is finished before the store is.
    static const Folder folder;
    return folder.path;
}

// Unwraps a result or ends the whole run, so a failed step cannot pass for a fast one. The value
// is moved out of the parameter, and a Result<void> has nothing to return.
template <class T> T must(Result<T> r) {
    if (!r) {
        fprintf(stderr, "bench: %s\n", r.error().message().c_str());
        std::abort();
    }
    if constexpr (!std::is_void_v<T>)
        return std::move(*r);
}

// A vocabulary of made-up words in two scripts, used with a skewed frequency as real text is.
const std::vector<std::string> &words() {
    static const std::vector<std::string> list = [] {
        const char *syllables[] = {"ка", "ло", "ми", "ра", "ту", "не", "до", "вы", "за", "по", "ри", "со",
                                   "ba", "ke", "li", "mo", "nu", "ra", "si", "to", "ve", "zo", "an", "er"};
        // The fixed seed gives the same list in every run. Each word has 2 to 4 of the 24
        // syllables, and two syllables make only 576 combinations, so the same word may stand at
        // several indexes.
        std::mt19937 rng(11);
        std::vector<std::string> out;
        for (int i = 0; i < 20000; ++i) {
            std::string word;
            for (int k = 0, n = 2 + static_cast<int>(rng() % 3); k < n; ++k)
                word += syllables[rng() % std::size(syllables)];
            out.push_back(word);
        }
        return out;
    }();
    return list;
}

const std::string &pick_word(std::mt19937 &rng) {
    // Cubing a uniform number crowds the picks towards the front of the list: 0.5 becomes 0.125
    // and gives index 2500 of 20000, so half of all picks fall on the first eighth of the words.
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return words()[static_cast<std::size_t>(u * u * u * static_cast<double>(words().size()))];
}

// Builds a message of 4 to 15 words from one of 20 senders. The creation time grows with the id,
// so ordering a chat by either gives the same order.
Message make(std::int64_t chat, std::int64_t id, std::mt19937 &rng) {
    Message m;
    m.set_conversation_id(chat);
    m.set_id(id);
    m.set_sender_id(1000 + rng() % 20);
    m.set_created_at(static_cast<std::uint32_t>(1700000000 + id));
    std::string text;
    for (int w = 0, n = 4 + static_cast<int>(rng() % 12); w < n; ++w) {
        if (w)
            text += ' ';
        text += pick_word(rng);
    }
    m.set_text(text);
    return m;
}

// The ids run on without gaps from `first_id`, so a caller that wants fresh rows next time must
// move its own counter on by `n`.
std::vector<Message> page(std::int64_t chat, std::int64_t first_id, std::size_t n, std::mt19937 &rng) {
    std::vector<Message> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(make(chat, first_id + static_cast<std::int64_t>(i), rng));
    return out;
}

Store &save_store() {
    static Store store = must(Store::open(bench_folder() / "save.db", bench_key()));
    return store;
}

// messages::save of 1,000 messages in one write.
void BM_SavePage(benchmark::State &state) {
    auto &store = save_store();
    std::mt19937 rng(1);
    // Static because the library calls this function many times, while `rng` starts afresh on each
    // call.
    static std::int64_t next = 1; // new ids in every repetition
    for (auto _ : state) {
        state.PauseTiming();
        // The rows are built while the clock stands still, so only the write is measured.
        auto rows = page(1, next, 1000, rng);
        next += 1000;
        state.ResumeTiming();
        must(store.write_blocking([&](Connection &c) { return messages::save(c, rows); }));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// The same rows, already encoded, through one prepared INSERT in one transaction on the same file.
void BM_SavePageRawInserts(benchmark::State &state) {
    // This connection goes round the Store, so the inserts carry none of its write path, yet they
    // land in the same encrypted file. Chat 2 keeps these rows apart from the chat 1 rows of
    // BM_SavePage.
    auto conn = must(connect(bench_folder() / "save.db", bench_key(), OpenMode::ReadWrite));
    (void)save_store();
    std::mt19937 rng(1);
    static std::int64_t next = 1; // new ids in every repetition
    struct Row {
        std::int64_t id, created_at;
        std::string text;
        Bytes data;
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Search text and encoded record are worked out here, outside the timed part, which leaves
        // binding and inserting as the cost measured.
        std::vector<Row> rows;
        for (const auto &m : page(2, next, 1000, rng))
            rows.push_back({m.id(), m.created_at(), messages::search_text(m), encode_record(m)});
        next += 1000;
        state.ResumeTiming();
        // Without the explicit transaction SQLite would commit after each of the 1,000 inserts,
        // and the commits would outweigh the rows.
        must(conn.execute_batch("BEGIN"));
        auto stmt = must(
            conn.prepare("INSERT INTO messages (conversation_id, id, client_message_id, created_at, text, "
                         "data) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
        for (const auto &r : rows) {
            // The chat id has to agree with the one given to page() above. The null leaves
            // client_message_id empty.
            must(stmt.bind(std::int64_t{2}, r.id, nullptr, r.created_at, r.text, Blob(r.data)));
            must(stmt.run());
        }
        must(conn.execute_batch("COMMIT"));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// A chat filled to exactly the window of its live query, so that each further message pushes the
// oldest one out. The single instance is shared by both timeline benchmarks and keeps growing,
// while the window they read stays at 10,000 rows.
struct TimelineBench {
    static constexpr std::int64_t chat = 7;
    static constexpr std::size_t window = 10000;
    Store store;
    Connection side; // inserts without a refresh, so that the refresh alone is timed
    std::int64_t next = 1;
    std::mt19937 rng{2};

    static TimelineBench &get() {
        static TimelineBench bench = [] {
            auto path = bench_folder() / "timeline.db";
            auto store = must(Store::open(path, bench_key()));
            TimelineBench b{store, must(connect(path, bench_key(), OpenMode::ReadWrite))};
            auto rows = page(chat, 1, window, b.rng);
            must(store.write_blocking([&](Connection &c) { return messages::save(c, rows); }));
            // Ids 1 to 10000 are taken by the first fill, so the first inserted message is 10001
            // and the window then covers 2 to 10001.
            b.next = window + 1;
            return b;
        }();
        return bench;
    }
    void insert_one() {
        std::vector<Message> one{make(chat, next++, rng)};
        must(messages::save(side, one));
    }
};

void BM_TimelineRefreshAfterOneInsert(benchmark::State &state) {
    auto &b = TimelineBench::get();
    auto live = must(b.store.observe_blocking(messages::Timeline{b.chat, std::nullopt, b.window}));
    auto reader = must(b.store.reader());
    for (auto _ : state) {
        state.PauseTiming();
        b.insert_one();
        state.ResumeTiming();
        // Called by hand on this thread, so the clock covers the refresh itself and no waiting for
        // a background one.
        live.observer->refresh(reader);
        state.PauseTiming();
        // Taking the batch also empties the channel for the next round. A full window must answer
        // one new message with exactly two changes, the oldest row removed and the new one
        // inserted; anything else means that the timing was of different work.
        auto batch = live.changes.try_recv();
        if (!batch || batch->size() != 2 || !std::holds_alternative<diff::Remove>((*batch)[0]) ||
            !std::holds_alternative<diff::Insert<Message>>((*batch)[1]))
            state.SkipWithError("the refresh did not send [Remove, Insert]");
        state.ResumeTiming();
    }
    b.store.give_back(std::move(reader));
}

// The baseline for the refresh: the same chat and window read once through messages::newest, with
// no live query to compare against. DoNotOptimize keeps the unused rows from being optimised away.
void BM_TimelineBareQuery(benchmark::State &state) {
    auto &b = TimelineBench::get();
    auto reader = must(b.store.reader());
    for (auto _ : state) {
        auto rows = must(messages::newest(reader, b.chat, b.window));
        benchmark::DoNotOptimize(rows);
    }
    b.store.give_back(std::move(reader));
}

// Fills 100,000 messages once, for all four search benchmarks. Each chunk is a chat of its own
// with its own id range: chunk 3 is chat 103 with ids 30001 to 40000.
Store &search_store() {
    static Store store = [] {
        auto s = must(Store::open(bench_folder() / "search.db", bench_key()));
        std::mt19937 rng(3);
        for (int chunk = 0; chunk < 10; ++chunk) {
            auto rows = page(100 + chunk % 10, chunk * 10000 + 1, 10000, rng);
            must(s.write_blocking([&](Connection &c) { return messages::save(c, rows); }));
        }
        return s;
    }();
    return store;
}

// Words from frequent to rare, as one would look for them.
const std::string &search_term(std::size_t i) {
    // Because of the cubed pick, a word's frequency falls with its index: position 300 is drawn
    // about 12 times as often as position 12000.
    static const std::vector<std::string> terms = {words()[300], words()[1500], words()[6000],
                                                   words()[12000]};
    return terms[i % terms.size()];
}

void BM_Search100k(benchmark::State &state) {
    auto &store = search_store();
    auto reader = must(store.reader());
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        // The terms are taken in turn, so the time is an average over frequent and rare words. At
        // most 50 rows are asked for, while the bare query below walks through every match.
        auto rows = must(messages::search(reader, search_term(i++), 50));
        found += rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    store.give_back(std::move(reader));
}

// The bare index query: the matching row ids, nothing joined, sorted or decoded.
void BM_SearchBareFts5(benchmark::State &state) {
    auto &store = search_store();
    auto reader = must(store.reader());
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto stmt = must(reader.prepare_cached("SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1"));
        // The double quotes make the term an FTS5 string, so it is matched as text and not read as
        // query syntax.
        must(stmt.bind("\"" + search_term(i++) + "\""));
        while (must(stmt.step()))
            ++found;
    }
    state.counters["matches"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    store.give_back(std::move(reader));
}

// The same two right after a write: SQLite drops a reader's page cache whenever another connection
// has committed, so these read every page from the file again, decrypting it.
template <class Query> void after_a_write(benchmark::State &state, Query query) {
    auto &store = search_store();
    auto reader = must(store.reader());
    std::mt19937 rng(4);
    // Starts above the ids 1 to 100000 that search_store has filled, so the write does not touch
    // those rows.
    std::int64_t next = 1'000'000;
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Message> one{make(100, next++, rng)};
        // The write must be committed before the clock starts again, and `reader` must be another
        // connection than the writing one, or its cache would survive and the query would run
        // warm.
        must(store.write_blocking([&](Connection &c) { return messages::save(c, one); }));
        state.ResumeTiming();
        query(reader, search_term(i++));
    }
    store.give_back(std::move(reader));
}

void BM_Search100kAfterAWrite(benchmark::State &state) {
    after_a_write(state, [](Connection &reader, const std::string &term) {
        benchmark::DoNotOptimize(must(messages::search(reader, term, 50)));
    });
}

void BM_SearchBareFts5AfterAWrite(benchmark::State &state) {
    after_a_write(state, [](Connection &reader, const std::string &term) {
        auto stmt = must(reader.prepare_cached("SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?1"));
        must(stmt.bind("\"" + term + "\""));
        // Stepping to the end is the work being timed; SQLite finds the matches as it is stepped.
        while (must(stmt.step())) {
        }
    });
}

// The function names given here are the benchmark names that main's ratio table refers to, so a
// rename has to be made in both places.
BENCHMARK(BM_SavePage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SavePageRawInserts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TimelineRefreshAfterOneInsert)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TimelineBareQuery)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Search100k)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchBareFts5)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Search100kAfterAWrite)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchBareFts5AfterAWrite)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    // Each ratio's two sides run their repetitions in turns, so that a machine that slows down or speeds
    // up meanwhile moves both alike; arguments given after it may turn it off.
    std::vector<char *> args(argv, argv + argc);
    // A writable array, since the argument list holds plain char pointers. It goes right behind
    // the program name, because the last occurrence of a flag wins.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    // Taken after the insertion, so that it counts the added flag as well.
    int count = int(args.size());
    return wemb_bench::run_with_ratios(
        count, args.data(),
        {
            {"saving a page against bare inserts", "BM_SavePage", "BM_SavePageRawInserts"},
            {"timeline refresh against its bare query", "BM_TimelineRefreshAfterOneInsert",
             "BM_TimelineBareQuery", 2.0},
            {"search against the bare FTS5 query", "BM_Search100k", "BM_SearchBareFts5", 3.0},
            {"search right after a write against the bare FTS5 query", "BM_Search100kAfterAWrite",
             "BM_SearchBareFts5AfterAWrite", 3.0},
        });
}
