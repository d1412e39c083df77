// The chat core over the demo server with no answer delay: the time from enqueue to the acknowledged
// message reaching the front end, and the time and change batches until 1,000 pushed messages have
// reached the front end's window. Also the CPU time spent on the database's blocking threads against
// the core's own threads, and against saving the same 1,000 rows in one transaction.
#include "chat-core/core.hpp"
#include "demo/server.hpp"

#include "proto/codec.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "store/messages.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;
using wemb_core::chat::ChatCore;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

wemb_runtime::Runtime caller_rt("bench", 1);

// Blocks the calling thread until the operation has finished on caller_rt, so it must be called
// from outside that runtime's threads. T cannot be void, because the result is handed on through
// set_value. The coroutine keeps a plain pointer to the promise on this stack frame, which stays
// in place while get() waits.
template <class T> T wait(asio::awaitable<T> operation) {
    std::promise<T> promise;
    auto done = promise.get_future();
    // The operation and the promise pointer go in as parameters, not captures: parameters are kept
    // in the coroutine's frame, while captures would go with the temporary lambda at the end of
    // this statement.
    asio::co_spawn(
        caller_rt.executor(),
        [](asio::awaitable<T> op, std::promise<T> *p) -> asio::awaitable<void> {
            p->set_value(co_await std::move(op));
        }(std::move(operation), &promise),
        asio::detached);
    return done.get();
}

// Counts the core's change notices, which arrive on other threads. A caller reads count() before a
// pull and passes that number to wait_for_more() afterwards, so a notice that comes during the
// pull is not missed: with 7 before and 8 after it, the wait returns at once.
class Wakes final : public wemb_core::chat::ChatObserver {
public:
    void changed() override {
        std::lock_guard lock(m);
        ++n;
        cv.notify_all();
    }
    void frame(v1::ServerFrame) override {}
    // Returns on a newer notice or after 50 ms, without saying which, so callers check their own
    // condition again and pull once more.
    void wait_for_more(std::uint64_t seen) {
        std::unique_lock lock(m);
        cv.wait_for(lock, 50ms, [&] { return n > seen; });
    }
    std::uint64_t count() {
        std::lock_guard lock(m);
        return n;
    }
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t n = 0;
};

// CPU seconds of this process's threads, by thread name prefix (the scheduler's nanosecond count).
double cpu_seconds(const std::string &prefix) {
    double total = 0;
    // Each thread of the process has a directory here. A thread that has exited is no longer
    // listed, so a difference of two readings covers the threads still running at the second one.
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return 0;
    while (auto *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        // A match at position 0 means "starts with". The prefix "wemb-core" therefore takes in the
        // "wemb-core-io" threads too, and main() subtracts those to get the core's own share.
        if (name.rfind(prefix, 0) != 0)
            continue;
        // The first number in schedstat is the time spent on the CPU. If the thread ends before
        // its file is read, this stays 0 and adds nothing.
        unsigned long long ns = 0;
        std::ifstream(base + "/schedstat") >> ns;
        total += static_cast<double>(ns) / 1e9;
    }
    closedir(dir);
    return total;
}

// The same number gives the same id, and different numbers give different ones: 10 becomes
// 0000000a-0000-4000-8000-00000000000a. The 36 characters and the terminator fit the buffer.
std::string uuid(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", n, n);
    return buf;
}

bool has_key(const Json &batch, const std::string &key) {
    // The row can arrive by itself in an insert or update, or among the rows of a reset, so all
    // three are searched. A row without a client_message_id reads as an empty string and does not
    // match a real key.
    if (batch["history"].is_null())
        return false;
    for (const auto &op : batch["history"]["messages"]) {
        const Json *row = op.contains("insert")   ? &op["insert"]["row"]
                          : op.contains("update") ? &op["update"]["row"]
                                                  : nullptr;
        if (row && row->value("client_message_id", "") == key)
            return true;
        if (op.contains("reset"))
            for (const auto &r : op["reset"])
                if (r.value("client_message_id", "") == key)
                    return true;
    }
    return false;
}

// The front end's message window, kept by the history section's op records.
struct Window {
    std::vector<std::int64_t> ids;
    static std::int64_t id_of(const Json &row) { return std::stoll(row["id"].get<std::string>()); }
    // False when the batch has no history op records.
    bool apply(const Json &batch) {
        // Every pulled batch has to pass through here, even one that is not being timed: the
        // indexes in later records count from the window the earlier ones left.
        if (batch["history"].is_null() || batch["history"]["messages"].empty())
            return false;
        // Records are applied in order, each to the result of the one before. With ids 10 and 11,
        // removing index 0 leaves 11, and inserting 12 at index 1 then gives 11, 12.
        for (const auto &op : batch["history"]["messages"]) {
            if (op.contains("reset")) {
                ids.clear();
                for (const auto &row : op["reset"])
                    ids.push_back(id_of(row));
            } else if (op.contains("insert")) {
                ids.insert(ids.begin() + op["insert"]["index"].get<std::ptrdiff_t>(),
                           id_of(op["insert"]["row"]));
            } else if (op.contains("remove")) {
                ids.erase(ids.begin() + op["remove"]["index"].get<std::ptrdiff_t>());
            } else if (op.contains("update")) {
                ids[op["update"]["index"].get<std::size_t>()] = id_of(op["update"]["row"]);
            }
        }
        return true;
    }
};

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper of
// the two middle values: 40 samples give the 21st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("wemb-core-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto observer = std::make_shared<Wakes>();
    wemb_demo::DemoOptions demo;
    // Delays this long outlast the run, so the demo's own reactions do not add changes to the
    // measurements.
    demo.read_delay = 1h;
    demo.reply_delay = 1h;
    auto opened = wait(ChatCore::open_with_demo(
        wemb_core::chat::ChatConfig{folder, "bench", {}, std::nullopt, *wemb_store::Key::generate()},
        std::make_shared<wemb_demo::DemoServer>(demo), observer, nullptr, nullptr));
    if (!opened) {
        std::fprintf(stderr, "opening failed: %s\n", opened.error().text().c_str());
        return 1;
    }
    auto core = std::move(*opened);
    core.start();
    for (;;) {
        auto batch = wait(core.changes());
        if (batch && Json::parse(*batch)["connection"]["state"] == "connected")
            break;
        std::this_thread::sleep_for(5ms);
    }
    constexpr std::int64_t chat = 205;
    core.focus(chat);
    Window window; // what the front end shows of the chat, from the focus's reset on
    // Pulled before any clock starts, so filling the window is not charged to the first send.
    if (auto batch = wait(core.changes()))
        window.apply(Json::parse(*batch));

    // 1. enqueue → the acknowledged history insert in a pulled batch.
    std::vector<double> latencies;
    const double db0 = cpu_seconds("wemb-core-io"), core0 = cpu_seconds("wemb-core");
    for (int i = 1; i <= 40; ++i) {
        v1::ClientFrame f;
        f.mutable_send()->set_conversation_id(chat);
        f.mutable_send()->set_client_message_id(uuid(i));
        f.mutable_send()->set_text("замер " + std::to_string(i));
        const auto start = Clock::now();
        auto key = wait(core.enqueue(wemb_proto::encode(f), "{}", {}));
        if (!key) {
            std::fprintf(stderr, "enqueue failed: %s\n", key.error().text().c_str());
            return 1;
        }
        for (bool seen = false; !seen;) {
            // Taken before the pull; a count read after it could already include a change the pull
            // did not carry.
            const auto before = observer->count();
            auto batch = wait(core.changes());
            if (batch) {
                const auto j = Json::parse(*batch);
                window.apply(j);
                seen = has_key(j, *key);
            }
            // Once the message is seen the wait is skipped, so its 50 ms cannot end up in the
            // latency.
            if (!seen)
                observer->wait_for_more(before);
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // core1 already has the database threads taken out, while core0 still includes them, hence the
    // subtraction when printing. If db0 is 1, core0 is 3, db1 is 2 and the second "wemb-core"
    // reading is 6, core1 is 4 and the core threads used 4 - (3 - 1) = 2 seconds.
    const double db1 = cpu_seconds("wemb-core-io"), core1 = cpu_seconds("wemb-core") - db1;
    std::printf("enqueue to acknowledged history insert: median %.2f ms over %zu sends\n", median(latencies),
                latencies.size());
    std::printf("  CPU: database threads %.3f s, core threads %.3f s\n", db1 - db0, core1 - (core0 - db0));

    // 2. 1,000 pushed messages, until the window shows the last one.
    // Whatever the sends left running (a timed list, the pass it asks for) ends before the pushes.
    for (auto quiet_since = Clock::now(); Clock::now() - quiet_since < 1500ms;) {
        const auto before = observer->count();
        observer->wait_for_more(before);
        if (observer->count() != before) {
            if (auto batch = wait(core.changes()))
                window.apply(Json::parse(*batch));
            quiet_since = Clock::now();
        }
    }
    std::vector<v1::Message> pushed;
    // Both readings have the database threads taken out here, so the later difference needs no
    // further correction. The initialisers run left to right, which is why core2 can use db2.
    const double db2 = cpu_seconds("wemb-core-io"), core2 = cpu_seconds("wemb-core") - db2;
    const auto pushed_at = Clock::now();
    // All the messages are appended and sent within one callback. It returns 0 only because wait()
    // needs a value, and main() reads `pushed` after that value has arrived.
    wait(wemb_demo::DemoServer::of(core.demo_server())
             ->with_state([chat, &pushed](wemb_demo::state::State &s) {
                 for (int i = 0; i < 1000; ++i) {
                     v1::Message m;
                     m.set_id(s.next_id());
                     m.set_conversation_id(chat);
                     m.set_sender_id(106);
                     m.set_text("push " + std::to_string(i));
                     m.set_created_at(s.now());
                     // The stored form is kept, so the bare save further down writes the rows as
                     // the demo server holds them.
                     const auto &stored = s.append(std::move(m));
                     pushed.push_back(stored);
                     v1::ServerFrame frame;
                     *frame.mutable_changed() = s.changed(std::string("message"), chat, &stored);
                     const auto bytes = wemb_proto::encode(frame);
                     for (const auto &[n, link] : s.links)
                         link.send(
                             wemb_net::transport::Incoming{wemb_net::transport::Incoming::Frame{bytes}});
                 }
                 return 0;
             }));
    const std::int64_t last = pushed.back().id();
    std::size_t batches = 0, with_history = 0;
    std::vector<double> pulls;
    // Only the window's last id is compared, not the number of rows. After 60 s the loop gives up,
    // and the result is then printed as "NOT all in".
    while ((window.ids.empty() || window.ids.back() != last) && Clock::now() - pushed_at < 60s) {
        const auto before = observer->count();
        const auto t0 = Clock::now();
        auto batch = wait(core.changes());
        pulls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++batches;
        if (batch && window.apply(Json::parse(*batch)))
            ++with_history;
        observer->wait_for_more(before);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - pushed_at).count();
    const double db3 = cpu_seconds("wemb-core-io"), core3 = cpu_seconds("wemb-core") - db3;
    const bool arrived = !window.ids.empty() && window.ids.back() == last;
    std::printf("1,000 pushed messages: %s the window in %.3f s, %zu batches pulled (%zu with window "
                "changes), median pull %.2f ms\n",
                arrived ? "all in" : "NOT all in", seconds, batches, with_history, median(pulls));
    std::printf("  CPU: database threads %.3f s, core threads %.3f s\n", db3 - db2, core3 - core2);

    // The bare counterpart: the same 1,000 rows saved in one transaction on a fresh database.
    {
        auto bare = wemb_store::Store::open(folder / "bare.db", *wemb_store::Key::generate());
        if (!bare) {
            std::fprintf(stderr, "opening the bare database failed\n");
            return 1;
        }
        // Read after the database is open, so creating it is not counted as part of the save.
        const double t0 = wemb_bench::thread_cpu_seconds();
        auto saved = bare->write_blocking(
            [&](wemb_store::Connection &conn) { return wemb_store::messages::save(conn, pushed); });
        const double bare_cpu = wemb_bench::thread_cpu_seconds() - t0;
        if (!saved) {
            std::fprintf(stderr, "the bare save failed\n");
            return 1;
        }
        std::printf("  the same 1,000 rows saved in one transaction: %.3f s CPU; database threads took "
                    "%.2fx that\n",
                    bare_cpu, (db3 - db2) / bare_cpu);
    }
    (void)wait(ChatCore::shutdown(std::move(core)));
    // Both databases live in this folder: the bare one closed with its block, and the core was
    // shut down just before.
    std::filesystem::remove_all(folder);
    return wemb_bench::exit_status();
}
