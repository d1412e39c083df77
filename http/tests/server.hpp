#pragma once

// Test peers: a certificate authority made in memory, and an HTTPS (or plain HTTP) server on
// 127.0.0.1 whose replies a handler decides.

#include "runtime/tests/support.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wemb_http::testing {

namespace asio = boost::asio;

// A CA and a server certificate for 127.0.0.1 and localhost, made once per process; the CA's PEM file
// is SSL_CERT_FILE, so the client verifies against the real trust-store path.
struct TestPki {
    std::string ca_pem;
    std::string server_cert_pem;
    std::string server_key_pem;
    std::filesystem::path ca_file;
    // A certificate for the same names from a CA nobody trusts.
    std::string rogue_cert_pem;
    std::string rogue_key_pem;
};
const TestPki &pki();

struct Seen {
    std::string method;
    std::string target;
    std::string content_type;
    std::string authorization;
    std::string cache_control;
    std::string body;
    // Every header as sent, in order.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Holds back the replies that carry it until the test opens it.
class Gate {
public:
    void open() { open_ = true; }
    bool is_open() const { return open_; }

private:
    std::atomic<bool> open_{false};
};

struct Reply {
    enum class Mode {
        Normal,
        BreakOff, // announces a longer body, sends part of it and closes
        Stall,    // sends the header and part of the body, then waits for stall before the rest
        Close,    // replies in full, keep-alive announced as asked, then closes without a close_notify
        Vanish,   // reads the request, then closes without a reply
        Chunked,  // sends the body in chunks of 64 KiB, with no declared length
    };
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // Every field after the status may be left out, so a reply is written as briefly as it reads.
    Reply(unsigned status = 200, std::string body = {}, std::chrono::milliseconds delay = {},
          Mode mode = Mode::Normal, std::chrono::milliseconds stall = {}, Headers headers = {})
        : status(status), body(std::move(body)), delay(delay), mode(mode), stall(stall),
          headers(std::move(headers)) {}

    unsigned status;
    std::string body;
    std::chrono::milliseconds delay; // before anything is sent
    Mode mode;
    std::chrono::milliseconds stall;
    Headers headers;
    // The reply waits for it to open, then for its delay.
    std::shared_ptr<const Gate> gate;
};

class TestServer {
public:
    using Handler = std::function<Reply(const Seen &)>;
    enum class Kind { Https, Http, RogueHttps };

    explicit TestServer(Handler handler, Kind kind = Kind::Https);
    ~TestServer();

    std::uint16_t port() const { return port_; }
    std::string url(const std::string &path) const;
    std::vector<Seen> seen() const;
    std::size_t count(const std::string &target) const;
    std::size_t connections() const { return connections_.load(); }
    // Connections the server has closed.
    std::size_t closed() const { return closed_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    Kind kind_;
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> closed_{0};
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    Handler handler_;
    friend struct Impl;
};

// Runs an awaitable on ex and waits for its result.
template <class Executor, class T> T run(const Executor &ex, asio::awaitable<T> task) {
    return wemb_runtime::testing::block_on(ex, std::move(task), std::chrono::seconds(120));
}

} // namespace wemb_http::testing
