#pragma once

// Test support for the sync folder: a real encrypted database in a temporary folder, and the chat
// connection's scripted in-memory server with a responder that answers the client's requests by a
// handler the test sets, recording every op it saw.

#include "net/client.hpp"
#include "net/tests/scripted_server.hpp"
#include "proto/records.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <chrono>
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

// An account database in its own temporary folder.
struct TempStore {
    TempStore();
    TempDir dir;
    wemb_store::Store store;

    // Runs f on the writer inside one transaction, on the calling thread; fails the test on an error.
    template <class F> auto write(F f) {
        auto r = store.write_blocking(f);
        EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().message());
        return r;
    }
    template <class F> auto read(F f) {
        auto r = store.read_blocking(f);
        EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().message());
        return r;
    }
};

// Fills the response to one request; leaving it without a result sends a response without one.
using Handler = std::function<void(const v1::ClientFrame &request, v1::Response &response)>;

// The server side of one ready link: answers requests through the handler and keeps what it saw.
class Responder {
public:
    explicit Responder(wemb_net::testing::ServerConn conn) : conn_(std::move(conn)) {}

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

// A runtime, a blocking pool, a database and a scripted server; the body runs on a strand of the runtime.
struct Fixture {
    asio::any_io_executor ex;
    std::shared_ptr<wemb_runtime::BlockingPool> pool;
    TempStore db;
    std::shared_ptr<wemb_net::testing::ScriptedServer> server =
        std::make_shared<wemb_net::testing::ScriptedServer>();
    std::vector<wemb_runtime::WatchReader<wemb_net::client::Status>> clients;
    std::vector<std::weak_ptr<Responder>> responders;

    wemb_net::client::ChatClient client();
    // Starts the client, accepts its link, answers ready and waits for the connected state; the
    // responder serves the link in the background from then on.
    // The handler answers from the first request on, so a pass that starts with ready finds it.
    asio::awaitable<std::shared_ptr<Responder>> connect(wemb_net::client::ChatClient &client,
                                                        std::int64_t user, std::vector<std::string> features,
                                                        Handler handler = {});
};

// Runs a test body and waits for it, then for every client actor to end.
void run(std::function<asio::awaitable<void>(Fixture &)> body);

asio::awaitable<void> sleep(std::chrono::milliseconds d);

// Polls `ok` until it holds or `limit` passes; its last answer.
asio::awaitable<bool> eventually(std::function<bool()> ok, std::chrono::milliseconds limit = 3s);

// Records built for tests.
v1::Message message(std::int64_t chat, std::int64_t id, std::int64_t sender = 7, std::string text = "hi");
v1::Conversation conversation(std::int64_t id, std::optional<std::string> kind = std::nullopt);

} // namespace wemb_sync::testing
