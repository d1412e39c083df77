#include "ping_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace wemb_net::testing {

namespace beast = boost::beast;
using Stream = beast::ssl_stream<beast::tcp_stream>;

PingServer::PingServer(const KeyPair &cert, Script script)
    : script_(std::move(script)), ctx_(asio::ssl::context::tls_server), loop_("ping"),
      acceptor_(loop_.executor(), {asio::ip::make_address("127.0.0.1"), 0}) {
    ctx_.use_certificate_chain(asio::buffer(cert.cert_pem));
    ctx_.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(loop_.executor(), accept_loop(), asio::detached);
}

PingServer::~PingServer() {
    loop_.stop();
}

asio::awaitable<void> PingServer::accept_loop() {
    for (;;) {
        auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
        if (ec)
            co_return;
        asio::co_spawn(loop_.executor(), session(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> PingServer::session(asio::ip::tcp::socket socket) {
    auto token = asio::as_tuple(asio::use_awaitable);
    Stream stream(beast::tcp_stream(std::move(socket)), ctx_);
    auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, token);
    if (hec)
        co_return;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> req;
    auto [rec, n] = co_await beast::http::async_read(stream, buffer, req, token);
    if (rec)
        co_return;
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        int index = static_cast<int>(requests_.size());
        requests_.push_back({std::string(req.target()), std::string(req[beast::http::field::cache_control])});
        answer = script_(index);
    }
    asio::steady_timer wait(loop_.executor());
    while (held()) {
        wait.expires_after(std::chrono::milliseconds(2));
        co_await wait.async_wait(token);
    }
    if (answer.delay.count() > 0) {
        wait.expires_after(answer.delay);
        co_await wait.async_wait(token);
    }
    beast::http::response<beast::http::string_body> res{static_cast<beast::http::status>(answer.status),
                                                        req.version()};
    res.body() = "pong";
    res.keep_alive(false);
    res.prepare_payload();
    co_await beast::http::async_write(stream, res, token);
    co_await stream.async_shutdown(token);
}

} // namespace wemb_net::testing
