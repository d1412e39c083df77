// The chat core over the demo server with no answer delay: the time from enqueue to the acknowledged
// message reaching the front end, and change batches per second while 1,000 pushed messages arrive.
// Also the share of CPU time spent on the database's blocking threads against the core's own threads.
#include "chat-core/core.hpp"

#include "proto/codec.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

template <class T> T wait(asio::awaitable<T> operation) {
    std::promise<T> promise;
    auto done = promise.get_future();
    asio::co_spawn(
        caller_rt.executor(),
        [](asio::awaitable<T> op, std::promise<T> *p) -> asio::awaitable<void> {
            p->set_value(co_await std::move(op));
        }(std::move(operation), &promise),
        asio::detached);
    return done.get();
}

class Wakes final : public wemb_core::chat::ChatObserver {
public:
    void changed() override {
        std::lock_guard lock(m);
        ++n;
        cv.notify_all();
    }
    void frame(v1::ServerFrame) override {}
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

// CPU seconds of this process's threads, by thread name prefix.
double cpu_seconds(const std::string &prefix) {
    double total = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return 0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (auto *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        if (name.rfind(prefix, 0) != 0)
            continue;
        std::string stat;
        std::getline(std::ifstream(base + "/stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        total += static_cast<double>(utime + stime) / tick;
    }
    closedir(dir);
    return total;
}

std::string uuid(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", n, n);
    return buf;
}

bool has_key(const Json &batch, const std::string &key) {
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
    demo.read_delay = 1h;
    demo.reply_delay = 1h;
    auto opened = wait(ChatCore::open_with_demo(
        wemb_core::chat::ChatConfig{folder, "bench", {}, std::nullopt, *wemb_store::Key::generate()}, demo,
        observer, nullptr, nullptr));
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
    (void)wait(core.changes());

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
            const auto before = observer->count();
            auto batch = wait(core.changes());
            seen = batch && has_key(Json::parse(*batch), *key);
            if (!seen)
                observer->wait_for_more(before);
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double db1 = cpu_seconds("wemb-core-io"), core1 = cpu_seconds("wemb-core") - db1;
    std::printf("enqueue to acknowledged history insert: median %.2f ms over %zu sends\n", median(latencies),
                latencies.size());
    std::printf("  CPU: database threads %.3f s, core threads %.3f s\n", db1 - db0, core1 - (core0 - db0));

    // 2. 1,000 pushed messages: batches per second while they arrive.
    const double db2 = cpu_seconds("wemb-core-io"), core2 = cpu_seconds("wemb-core") - db2;
    const auto pushed_at = Clock::now();
    wait(core.demo_server()->with_state([chat](wemb_demo::state::State &s) {
        for (int i = 0; i < 1000; ++i) {
            v1::Message m;
            m.set_id(s.next_id());
            m.set_conversation_id(chat);
            m.set_sender_id(106);
            m.set_text("push " + std::to_string(i));
            m.set_created_at(s.now());
            const auto &stored = s.append(std::move(m));
            v1::ServerFrame frame;
            *frame.mutable_changed() = s.changed(std::string("message"), chat, &stored);
            const auto bytes = wemb_proto::encode(frame);
            for (const auto &[n, link] : s.links)
                link.send(wemb_net::transport::Incoming{wemb_net::transport::Incoming::Frame{bytes}});
        }
        return 0;
    }));
    std::size_t batches = 0, inserted = 0;
    std::vector<double> pulls;
    while (inserted < 1000 && Clock::now() - pushed_at < 60s) {
        const auto before = observer->count();
        const auto t0 = Clock::now();
        auto batch = wait(core.changes());
        pulls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++batches;
        if (batch) {
            const auto j = Json::parse(*batch);
            if (!j["history"].is_null())
                for (const auto &op : j["history"]["messages"])
                    inserted += op.contains("insert");
        }
        observer->wait_for_more(before);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - pushed_at).count();
    const double db3 = cpu_seconds("wemb-core-io"), core3 = cpu_seconds("wemb-core") - db3;
    std::printf("1,000 pushed messages: %zu inserts in %zu batches over %.2f s, %.1f batches/s, median pull "
                "%.2f ms\n",
                inserted, batches, seconds, static_cast<double>(batches) / seconds, median(pulls));
    std::printf("  CPU: database threads %.3f s, core threads %.3f s\n", db3 - db2, core3 - core2);
    (void)wait(ChatCore::shutdown(std::move(core)));
    std::filesystem::remove_all(folder);
    return 0;
}
