#pragma once

// An HTTPS server on 127.0.0.1 (ephemeral port) for the route's probes. Each request is numbered in
// the order it arrives; a script says, per number, which status to answer with and after how long.
// A held server counts what arrives but answers nothing until released. Every connection carries one
// request. Runs on its own thread; compiled once in the test library.

#include "http/tests/certs.hpp"
#include "loop.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wemb_net::testing {

namespace asio = boost::asio;
using wemb_http::testing::KeyPair;

class PingServer {
public:
    struct Answer {
        unsigned status = 200;
        std::chrono::milliseconds delay{0};
    };
    // The answer to the n-th request (from 0).
    using Script = std::function<Answer(int n)>;

    struct Request {
        std::string target;
        std::string cache_control;
    };

    PingServer(const KeyPair &cert, Script script);
    ~PingServer();

    std::uint16_t port() const { return port_; }

    // Changes the answers from now on.
    void script(Script s) {
        std::lock_guard lock(mutex_);
        script_ = std::move(s);
    }

    // From now on answers wait, after their request is counted, until release().
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
    }

    int count() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(requests_.size());
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    asio::awaitable<void> accept_loop();
    asio::awaitable<void> session(asio::ip::tcp::socket socket);
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

    Script script_;
    asio::ssl::context ctx_;
    Loop loop_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    bool held_ = false;
};

} // namespace wemb_net::testing
