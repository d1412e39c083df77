#pragma once

// A TLS WebSocket server on 127.0.0.1 (ephemeral port) for the link tests. It records every
// upgrade request as received, answers it with a chosen subprotocol (or stays silent), then hands
// the WebSocket to the test's handler. Runs on its own thread.

#include "certs.hpp"
#include "loop.hpp"
#include "proto/codec.hpp"
#include "proto/records.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wemb_net::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

class ChatServer {
public:
    using WS = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    using Handler = std::function<asio::awaitable<void>(WS &)>;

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

    explicit ChatServer(Options options)
        : options_(std::move(options)), ctx_(asio::ssl::context::tls_server), loop_("peer"),
          acceptor_(loop_.executor(), {asio::ip::make_address("127.0.0.1"), 0}) {
        ctx_.use_certificate_chain(asio::buffer(options_.cert.cert_pem));
        ctx_.use_private_key(asio::buffer(options_.cert.key_pem), asio::ssl::context::pem);
        port_ = acceptor_.local_endpoint().port();
        asio::co_spawn(loop_.executor(), accept_loop(), asio::detached);
    }
    ~ChatServer() { loop_.stop(); }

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
    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec)
                co_return;
            asio::co_spawn(loop_.executor(), session(std::move(socket)), asio::detached);
        }
    }

    asio::awaitable<void> session(asio::ip::tcp::socket socket) {
        auto token = asio::as_tuple(asio::use_awaitable);
        auto ws = std::make_unique<WS>(beast::tcp_stream(std::move(socket)), ctx_);
        auto [hec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::server, token);
        if (hec)
            co_return;
        beast::flat_buffer buffer;
        http::request<http::empty_body> req;
        auto [rec, n] = co_await http::async_read(ws->next_layer(), buffer, req, token);
        if (rec)
            co_return;
        Request seen{std::string(req.method_string()), std::string(req.target()), {}};
        for (auto &f : req)
            seen.fields.emplace_back(std::string(f.name_string()), std::string(f.value()));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(seen));
        }
        if (options_.silent) {
            asio::steady_timer hold(loop_.executor(), std::chrono::hours(1));
            co_await hold.async_wait(token);
            co_return;
        }
        auto sub = options_.subprotocol;
        ws->set_option(websocket::stream_base::decorator([sub](websocket::response_type &res) {
            if (sub)
                res.set(http::field::sec_websocket_protocol, *sub);
        }));
        ws->read_message_max(64 * 1024 * 1024);
        ws->auto_fragment(false);
        auto [aec] = co_await ws->async_accept(req, token);
        if (!aec && options_.handler)
            co_await options_.handler(*ws);
        std::lock_guard lock(mutex_);
        ++ended_;
    }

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
inline asio::awaitable<std::optional<wemb_proto::v1::ClientFrame>> read_frame(ChatServer::WS &ws) {
    beast::flat_buffer b;
    auto [ec, n] = co_await ws.async_read(b, asio::as_tuple(asio::use_awaitable));
    if (ec)
        co_return std::nullopt;
    auto f = wemb_proto::decode<wemb_proto::v1::ClientFrame>(beast::buffers_to_string(b.data()));
    if (!f)
        co_return std::nullopt;
    co_return std::move(*f);
}

inline asio::awaitable<void> send_frame(ChatServer::WS &ws, const wemb_proto::v1::ServerFrame &f) {
    ws.binary(true);
    co_await ws.async_write(asio::buffer(wemb_proto::encode(f)), asio::as_tuple(asio::use_awaitable));
}

} // namespace wemb_net::testing
