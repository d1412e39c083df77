#pragma once

// A TLS WebSocket server on 127.0.0.1 (ephemeral port) for the link tests. It records every
// upgrade request as received, answers it with a chosen subprotocol (or stays silent), then hands
// the WebSocket to the test's handler. Runs on its own thread. Compiled once in the test library:
// a test's handler talks to its end of the WebSocket through ServerSocket.

#include "http/tests/certs.hpp"
#include "loop.hpp"
#include "proto/records.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb_net::testing {

namespace asio = boost::asio;
using wemb_http::testing::KeyPair;

// The server's end of one WebSocket.
class ServerSocket {
public:
    struct Stream; // the Beast stream, known to the test library only
    explicit ServerSocket(Stream &stream) : stream_(stream) {}

    struct Read {
        boost::system::error_code ec;
        std::string data;
        bool binary = false;
        // The read ended on the client's close frame; close_code() says what it carried.
        bool closed = false;
    };
    // One whole message.
    asio::awaitable<Read> read();
    // One message, binary or text.
    asio::awaitable<boost::system::error_code> write(std::string_view bytes, bool binary = true);
    // A ping with no payload.
    asio::awaitable<boost::system::error_code> ping();
    // A close frame with this code and reason, or with no code at all when code is 0.
    asio::awaitable<boost::system::error_code> close(std::uint16_t code = 0, std::string reason = {});
    // The code of the client's close frame, 0 when it had none.
    std::uint16_t close_code() const;

private:
    Stream &stream_;
};

class ChatServer {
public:
    using WS = ServerSocket;
    using Handler = std::function<asio::awaitable<void>(ServerSocket &)>;

    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> fields; // as received, in order
    };

    struct Options {
        KeyPair cert;
        // The answer's Sec-WebSocket-Protocol; none leaves it out.
        std::optional<std::string> subprotocol = std::string("brask.chat.v1+proto");
        // Never answer the upgrade.
        bool silent = false;
        Handler handler;
    };

    explicit ChatServer(Options options);
    ~ChatServer();

    std::uint16_t port() const { return port_; }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Connections whose WebSocket ended (handler returned or the peer went away).
    int ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    asio::awaitable<void> accept_loop();
    asio::awaitable<void> session(asio::ip::tcp::socket socket);

    Options options_;
    asio::ssl::context ctx_;
    Loop loop_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    int ended_ = 0;
};

// The client's next frame on a server-side WebSocket; nullopt once it closed or sent something else.
asio::awaitable<std::optional<wemb_proto::v1::ClientFrame>> read_frame(ServerSocket &ws);

asio::awaitable<void> send_frame(ServerSocket &ws, const wemb_proto::v1::ServerFrame &f);

} // namespace wemb_net::testing
