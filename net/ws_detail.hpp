#pragma once

// Inside the WebSocket link: the two tasks and the upgrade, written once for both byte streams and
// instantiated in the source files of each stream.

#include "http/tls.hpp"
#include "net/ws.hpp"
#include "runtime/channel.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace wemb_net::ws::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace tls = wemb_http::tls;
using tcp = asio::ip::tcp;
using error::NetError;
using transport::Bytes;
using transport::Incoming;
using transport::Link;

inline constexpr auto token = asio::as_tuple(asio::use_awaitable);

inline std::string unbracket(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return std::string(host);
}

inline NetError fail(std::string text) {
    return NetError{std::move(text)};
}

// The WebSocket over its byte stream, with the TLS configuration it needs kept alive beside it.
template <class Stream> struct Conn {
    template <class... Args>
    Conn(tls::Config config, Args &&...args) : config(std::move(config)), ws(std::forward<Args>(args)...) {}
    tls::Config config;
    websocket::stream<Stream> ws;
};

template <class WS>
asio::awaitable<void> write_task(std::shared_ptr<WS> conn, wemb_runtime::Receiver<Bytes> out) {
    auto &ws = conn->ws;
    for (;;) {
        auto next = co_await out.recv();
        if (!next) {
            // The owner let go of the link: a close frame without a code, its outcome unread.
            const websocket::close_reason bare(websocket::close_code::none);
            co_await ws.async_close(bare, token);
            co_return;
        }
        auto [ec, n] = co_await ws.async_write(asio::buffer(*next), token);
        if (ec)
            co_return;
    }
}

template <class WS>
asio::awaitable<void> read_task(std::shared_ptr<WS> conn, wemb_runtime::Sender<Incoming> in) {
    auto &ws = conn->ws;
    beast::flat_buffer buffer;
    for (;;) {
        // One whole message, never more than one byte over the limit. The limit is ours, not the
        // WebSocket layer's: its refusal ends in a teardown whose text, over TLS, hides the limit's.
        beast::error_code ec;
        do {
            auto [e, n] = co_await ws.async_read_some(buffer, kMaxMessage + 1 - buffer.size(), token);
            ec = e;
        } while (!ec && !ws.is_message_done() && buffer.size() <= kMaxMessage);
        Incoming::Closed closed;
        if (!ec && buffer.size() > kMaxMessage) {
            closed.reason = beast::error_code(websocket::error::message_too_big).message();
            in.send(Incoming{std::move(closed)});
            const websocket::close_reason too_big(websocket::close_code::too_big);
            co_await ws.async_close(too_big, token);
            co_return;
        }
        if (ec == websocket::error::closed) {
            const auto &why = ws.reason();
            closed.reason.assign(why.reason.data(), why.reason.size());
            if (why.code != websocket::close_code::none)
                closed.code = static_cast<std::uint16_t>(why.code);
        } else if (ec == asio::error::eof) {
            closed.reason = "the stream ended";
        } else if (ec) {
            closed.reason = ec.message();
        } else if (ws.got_text()) {
            closed.reason = "a text frame";
            closed.code = 1003;
        } else {
            auto data = buffer.cdata();
            Bytes bytes(static_cast<const char *>(data.data()), data.size());
            buffer.consume(buffer.size());
            if (!in.send(Incoming{Incoming::Frame{std::move(bytes)}}))
                co_return;
            continue;
        }
        in.send(Incoming{std::move(closed)});
        co_return;
    }
}

template <class WS> Link start(std::shared_ptr<WS> conn, asio::strand<asio::any_io_executor> strand) {
    auto [out_tx, out_rx] = wemb_runtime::unbounded<Bytes>();
    auto [in_tx, in_rx] = wemb_runtime::unbounded<Incoming>();
    // Both tasks on the stream's strand: one read and one write may then run at once.
    auto writer = wemb_runtime::spawn(strand, write_task(conn, std::move(out_rx)));
    auto reader = wemb_runtime::spawn(strand, read_task(std::move(conn), std::move(in_tx)));
    auto tasks = std::make_shared<Tasks>(std::move(writer), std::move(reader));
    return Link(std::move(out_tx), std::move(in_rx), std::move(tasks));
}

template <class WS> void configure(WS &ws) {
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type &req) {
        // Only the handshake's own headers and the subprotocol go out.
        req.erase(http::field::user_agent);
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::sec_websocket_protocol, kSubprotocol);
    }));
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::client);
    t.handshake_timeout = websocket::stream_base::none();
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws.set_option(t);
    ws.read_message_max(0); // the reader keeps the limit
    ws.write_buffer_bytes(kBufferBytes);
    ws.auto_fragment(false);
    ws.binary(true);
}

inline bool visible(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

template <class WS> asio::awaitable<std::expected<void, NetError>> upgrade(WS &ws, const Upgrade &up) {
    configure(ws);
    websocket::response_type res;
    auto [ec] = co_await ws.async_handshake(res, up.authority, up.target, token);
    if (ec)
        co_return std::unexpected(fail(ec.message()));
    auto it = res.find(http::field::sec_websocket_protocol);
    if (it == res.end() || !visible(it->value()) || it->value() != kSubprotocol)
        co_return std::unexpected(fail("the server did not choose " + std::string(kSubprotocol)));
    co_return std::expected<void, NetError>();
}

// The TLS handshake (for wss), the upgrade and the start of the tasks on a connected socket.
asio::awaitable<std::expected<Link, NetError>> finish_tls(tcp::socket socket, tls::Config config, Upgrade up,
                                                          asio::strand<asio::any_io_executor> strand);
asio::awaitable<std::expected<Link, NetError>>
finish_plain(tcp::socket socket, tls::Config config, Upgrade up, asio::strand<asio::any_io_executor> strand);

} // namespace wemb_net::ws::detail
