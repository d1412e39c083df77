#pragma once

// Test support for the sync folder: a runtime, a blocking pool, a real encrypted database in a folder,
// and the chat connection's scripted in-memory server, whose responder answers the client's requests
// by a handler the test sets (or withholds the answer) and records every op it saw. The outbox tests
// start the send actor over the same pieces.

#include "net/client.hpp"
#include "net/tests/scripted_server.hpp"
#include "proto/records.hpp"
#include "runtime/runtime.hpp"
#include "runtime/watch.hpp"
#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"
#include "sync/send_actor.hpp"

#include <boost/asio/awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wemb_sync::testing {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;

using wemb_store::testing::TempDir;

// The account database in `folder`, opened with the test key; throws when it does not open.
wemb_store::Store open_test_store(const std::filesystem::path &folder);

// An account database in a temporary folder of its own, or in a folder that an earlier one left.
class Database {
public:
    explicit Database(std::filesystem::path folder = {});

    const std::filesystem::path &dir() const { return dir_; }

    // Runs f on the writer inside one transaction, on the calling thread; fails the test on an error.
    template <class F> auto write(F f) {
        auto r = store.write_blocking(std::move(f));
        EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().message());
        return r;
    }
    template <class F> auto read(F f) {
        auto r = store.read_blocking(std::move(f));
        EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().message());
        return r;
    }

private:
    std::unique_ptr<TempDir> owned_;
    std::filesystem::path dir_;

public:
    wemb_store::Store store;
};

// The server's answer to one request; nullopt withholds it. The response's id is set on the way out.
using Handler = std::function<std::optional<v1::Response>(const v1::ClientFrame &request)>;

// The server side of one ready link: answers requests through the handler and keeps what it saw.
class Responder {
public:
    explicit Responder(wemb_net::testing::ServerConn conn) : conn_(std::move(conn)) {}

    // Without a handler every request gets a response without a result.
    void set_handler(Handler h) {
        std::lock_guard lock(handler_mutex_);
        handler_ = std::move(h);
    }
    // The ops received so far, in order.
    std::vector<v1::ClientFrame> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t count(v1::ClientFrame::OpCase op) const;
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    bool push(const v1::Changed &changed) const;
    bool send(const v1::ServerFrame &frame) const { return conn_.send(frame); }
    bool push_ready(std::int64_t user, const std::vector<std::string> &features) const;
    // Closes the link from the server's side.
    void close() const { conn_.close("gone", 1001); }

    // Reads and answers until the client releases the link.
    asio::awaitable<void> serve();

private:
    wemb_net::testing::ServerConn conn_;
    mutable std::mutex mutex_;
    std::mutex handler_mutex_;
    Handler handler_;
    std::vector<v1::ClientFrame> requests_;
};

// Connection timers short enough for tests.
wemb_net::client::Config fast_net_config();

// A runtime, a blocking pool, a database, a scripted server and one chat client over it.
class Harness {
    wemb_runtime::Runtime runtime_;

public:
    // The database lives in a temporary folder of its own, or in `dir`, which stays.
    explicit Harness(std::filesystem::path dir = {}, std::size_t pool_threads = 2);
    ~Harness();
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    // Runs the body on a strand of the runtime and waits for it, then for the outboxes it started and
    // the client to end: a task still running when the runtime goes would outlive its timers.
    void run(std::function<asio::awaitable<void>(Harness &)> body);

    // The harness's client, spawned with `config` on first use and not started: it stays offline until
    // connect() or the test starts it. It ends after each run.
    wemb_net::client::ChatClient client(wemb_net::client::Config config = fast_net_config());

    // Starts the client, accepts its link, answers ready and waits for the connected state; the
    // responder serves the link in the background from then on. The handler answers from the first
    // request on, so a pass that starts with ready finds it. Null when the client did not connect.
    asio::awaitable<std::shared_ptr<Responder>> connect(std::vector<std::string> features, Handler handler,
                                                        std::int64_t user = 42);

    // Every request the links of connect() received, link after link.
    std::vector<v1::ClientFrame> requests() const;

    // The send actor over the harness's client, database and pool, with `outbox_config`.
    asio::awaitable<std::expected<send::Outbox, send::OutboxError>>
    start_outbox(std::shared_ptr<send::Uploader> uploader = nullptr);
    send::Context outbox_context(std::shared_ptr<send::Uploader> uploader = nullptr);
    // The outbox's queue as stored, and a wait until `ok` holds of it.
    std::vector<wemb_store::outbox::Queued> queued();
    asio::awaitable<bool>
    until_queued(std::function<bool(const std::vector<wemb_store::outbox::Queued> &)> ok,
                 std::chrono::milliseconds limit = 10s);

    const std::filesystem::path &dir() const { return db.dir(); }
    wemb_runtime::Runtime &runtime() { return runtime_; }

    asio::any_io_executor ex;
    std::shared_ptr<wemb_runtime::BlockingPool> pool;
    Database db;
    std::shared_ptr<wemb_net::testing::ScriptedServer> server =
        std::make_shared<wemb_net::testing::ScriptedServer>();
    // Its folder lies in the database's folder; time-outs short enough for tests.
    send::OutboxConfig outbox_config;

private:
    std::optional<wemb_net::client::ChatClient> client_;
    std::vector<std::shared_ptr<Responder>> responders_;
    std::vector<wemb_runtime::WatchReader<bool>> outboxes_;
};

// Runs a test body on a harness of its own.
void run(std::function<asio::awaitable<void>(Harness &)> body);

// Polls `ok` until it holds or `limit` passes; its last answer. The limit only guards against a hang.
asio::awaitable<bool> eventually(std::function<bool()> ok, std::chrono::milliseconds limit = 10s);
// The same on the calling thread, for a test that waits outside the runtime.
bool eventually_here(std::function<bool()> ok, std::chrono::milliseconds limit = 10s);

// Lets the runtime go on for a while before a test checks that something did not happen: no event
// marks an absence, so only a wait longer than the short timers of the tests can show it.
asio::awaitable<void> quiet();

// Records built for tests.
v1::Message message(std::int64_t chat, std::int64_t id, std::int64_t sender = 7, std::string text = "hi");
v1::Conversation conversation(std::int64_t id, std::optional<std::string> kind = std::nullopt);

} // namespace wemb_sync::testing
