/*
 * Accepts TLS connections on a loopback port and runs one coroutine per connection. Each
 * connection goes through the TLS handshake, reading and recording the upgrade request, the
 * WebSocket accept and then the test's handler, which works through a ServerSocket. Errors come
 * back as values rather than exceptions, so a step that fails early ends its own session and
 * leaves the accept loop running. The recorded requests and the ended count are shared with the
 * test's thread and are touched under the mutex.
 */
#include "chat_server.hpp"

#include "proto/codec.hpp"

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

namespace wemb_net::testing {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

struct ServerSocket::Stream {
    template <class... Args> explicit Stream(Args &&...args) : ws(std::forward<Args>(args)...) {}
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
};

namespace {
constexpr auto token = asio::as_tuple(asio::use_awaitable);
}

asio::awaitable<ServerSocket::Read> ServerSocket::read() {
    beast::flat_buffer b;
    auto [ec, n] = co_await stream_.ws.async_read(b, token);
    Read out;
    out.ec = ec;
    // A close frame from the peer also arrives as an error, so closed implies that ec is set.
    out.closed = ec == websocket::error::closed;
    out.binary = stream_.ws.got_binary();
    out.data = beast::buffers_to_string(b.data());
    co_return out;
}

asio::awaitable<boost::system::error_code> ServerSocket::write(std::string_view bytes, bool binary) {
    stream_.ws.binary(binary);
    auto [ec, n] = co_await stream_.ws.async_write(asio::buffer(bytes.data(), bytes.size()), token);
    co_return ec;
}

asio::awaitable<boost::system::error_code> ServerSocket::ping() {
    const websocket::ping_data empty;
    auto [ec] = co_await stream_.ws.async_ping(empty, token);
    co_return ec;
}

asio::awaitable<boost::system::error_code> ServerSocket::close(std::uint16_t code, std::string reason) {
    // Code 0 selects the empty close_reason, which sends a frame without a payload: close(0,
    // "bye") drops the text, while close(1000, "bye") sends both.
    const websocket::close_reason why =
        code == 0 ? websocket::close_reason()
                  : websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    auto [ec] = co_await stream_.ws.async_close(why, token);
    co_return ec;
}

std::uint16_t ServerSocket::close_code() const {
    return static_cast<std::uint16_t>(stream_.ws.reason().code);
}

// Port 0 lets the system choose a free port, read back before the accept loop starts. The acceptor
// is already listening once constructed, so a client may connect before accept_loop first runs.
ChatServer::ChatServer(Options options)
    : options_(std::move(options)), ctx_(asio::ssl::context::tls_server), loop_("peer"),
      acceptor_(loop_.executor(), {asio::ip::make_address("127.0.0.1"), 0}) {
    ctx_.use_certificate_chain(asio::buffer(options_.cert.cert_pem));
    ctx_.use_private_key(asio::buffer(options_.cert.key_pem), asio::ssl::context::pem);
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(loop_.executor(), accept_loop(), asio::detached);
}

// The body runs before members are destroyed, so the loop is told to stop while the acceptor,
// mutex and lists its coroutines use still exist.
ChatServer::~ChatServer() {
    loop_.stop();
}

asio::awaitable<void> ChatServer::accept_loop() {
    for (;;) {
        auto [ec, socket] = co_await acceptor_.async_accept(token);
        if (ec)
            co_return;
        asio::co_spawn(loop_.executor(), session(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> ChatServer::session(asio::ip::tcp::socket socket) {
    // The stream belongs to this coroutine, and ServerSocket only refers to it, so a handler must
    // not keep its ServerSocket after returning.
    auto stream = std::make_unique<ServerSocket::Stream>(beast::tcp_stream(std::move(socket)), ctx_);
    auto &ws = stream->ws;
    auto [hec] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, token);
    if (hec)
        co_return;
    beast::flat_buffer buffer;
    http::request<http::empty_body> req;
    auto [rec, n] = co_await http::async_read(ws.next_layer(), buffer, req, token);
    if (rec)
        co_return;
    Request seen{std::string(req.method_string()), std::string(req.target()), {}};
    for (auto &f : req)
        seen.fields.emplace_back(std::string(f.name_string()), std::string(f.value()));
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(seen));
    }
    // The timer holds the coroutine, and with it the open connection, so the client sees a
    // finished TLS handshake and then no answer. Such a session does not count as ended.
    if (options_.silent) {
        asio::steady_timer hold(loop_.executor(), std::chrono::hours(1));
        co_await hold.async_wait(token);
        co_return;
    }
    auto sub = options_.subprotocol;
    ws.set_option(websocket::stream_base::decorator([sub](websocket::response_type &res) {
        if (sub)
            res.set(http::field::sec_websocket_protocol, *sub);
    }));
    ws.read_message_max(64 * 1024 * 1024);
    ws.auto_fragment(false);
    // The request was already taken off the stream to record it, so it is passed in here instead
    // of being read again.
    auto [aec] = co_await ws.async_accept(req, token);
    if (!aec && options_.handler) {
        ServerSocket end(*stream);
        co_await options_.handler(end);
    }
    // Reached after a failed accept too, but not when the TLS handshake or the request read
    // failed.
    std::lock_guard lock(mutex_);
    ++ended_;
}

// A close, a read error and bytes that do not decode all give nullopt; a handler that must tell
// them apart calls read() itself.
asio::awaitable<std::optional<wemb_proto::v1::ClientFrame>> read_frame(ServerSocket &ws) {
    auto got = co_await ws.read();
    if (got.ec)
        co_return std::nullopt;
    auto f = wemb_proto::decode<wemb_proto::v1::ClientFrame>(got.data);
    if (!f)
        co_return std::nullopt;
    co_return std::move(*f);
}

asio::awaitable<void> send_frame(ServerSocket &ws, const wemb_proto::v1::ServerFrame &f) {
    co_await ws.write(wemb_proto::encode(f), true);
}

} // namespace wemb_net::testing
