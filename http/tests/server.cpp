#include "http/tests/server.hpp"

#include "http/tests/certs.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <cstdlib>

namespace wemb_http::testing {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

TestPki make_pki() {
    // The rogue authority has the trusted one's name but its own key: only the key may decide.
    const KeyPair ca = make_ca("wemb test CA");
    const KeyPair rogue_ca = make_ca("wemb test CA");
    const KeyPair server = make_server_cert(ca, {"localhost"}, {"127.0.0.1"});
    const KeyPair rogue = make_server_cert(rogue_ca, {"localhost"}, {"127.0.0.1"});
    TestPki p{ca.cert_pem, server.cert_pem, server.key_pem, {}, rogue.cert_pem, rogue.key_pem};
    // OpenSSL reads the variable when a context loads its default paths, so pki() has to run
    // before a client builds a configuration that should trust this authority.
    p.ca_file = write_temp("http-ca.pem", p.ca_pem);
    ::setenv("SSL_CERT_FILE", p.ca_file.c_str(), 1);
    return p;
}

// Makes each awaited operation return its error code as a value, so a dropped connection ends a
// coroutine through a plain check instead of an exception.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

} // namespace

const TestPki &pki() {
    // The static's initialisation is thread-safe and runs once, so every server in the process
    // presents certificates from the same authorities.
    static const TestPki p = make_pki();
    return p;
}

struct TestServer::Impl {
    // Port 0 lets the system pick a free port. The acceptor is already listening when this
    // returns, so a client may connect before the accept loop runs.
    explicit Impl(TestServer &owner)
        : owner(owner), ssl(asio::ssl::context::tls_server),
          acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        const auto &p = pki();
        bool rogue = owner.kind_ == Kind::RogueHttps;
        const auto &cert = rogue ? p.rogue_cert_pem : p.server_cert_pem;
        const auto &key = rogue ? p.rogue_key_pem : p.server_key_pem;
        ssl.use_certificate_chain(asio::buffer(cert));
        ssl.use_private_key(asio::buffer(key), asio::ssl::context::pem);
    }

    // Answers requests on one connection until an error, a closing mode or the end of keep-alive.
    // Returning is the signal to close: session() does that for both plain and TLS streams.
    template <class Stream> asio::awaitable<void> serve(Stream &stream) {
        // Lives across requests because a read may take in bytes of the next one, which would be
        // lost with a buffer per request.
        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request<bhttp::string_body> req;
            auto [ec, n] = co_await bhttp::async_read(stream, buffer, req, use_tuple);
            if (ec)
                co_return;
            // An absent field reads as an empty string here; only the header list tells absent
            // from empty, and it also keeps repeated fields.
            Seen seen{std::string(req.method_string()),
                      std::string(req.target()),
                      std::string(req[bhttp::field::content_type]),
                      std::string(req[bhttp::field::authorization]),
                      std::string(req[bhttp::field::cache_control]),
                      req.body(),
                      {}};
            for (const auto &field : req)
                seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            {
                // The lock ends before the handler runs, so a handler can call seen() or count()
                // without deadlock and finds its own request already recorded.
                std::lock_guard lock(owner.mutex_);
                owner.seen_.push_back(seen);
            }
            // Runs on the server's only thread: a handler that blocks holds up every connection,
            // whereas a gate or a delay holds up just its own.
            Reply reply = owner.handler_(seen);
            if (reply.mode == Reply::Mode::Vanish)
                co_return;
            asio::steady_timer timer(io);
            // Polls every 2 ms, since a Gate is a bare flag that wakes nobody. Awaiting the timer
            // lets other connections proceed meanwhile.
            while (reply.gate && !reply.gate->is_open()) {
                timer.expires_after(std::chrono::milliseconds(2));
                co_await timer.async_wait(use_tuple);
            }
            if (reply.delay.count() > 0) {
                timer.expires_after(reply.delay);
                co_await timer.async_wait(use_tuple);
            }
            // Written by hand because the declared length must be able to disagree with what is
            // sent. With a 10-byte body, BreakOff announces 60 and sends 5 before closing; Stall
            // announces 10, sends 5, waits, then sends the other 5.
            if (reply.mode == Reply::Mode::BreakOff || reply.mode == Reply::Mode::Stall) {
                std::string head =
                    "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\nContent-Length: " +
                    std::to_string(reply.body.size() + (reply.mode == Reply::Mode::BreakOff ? 50 : 0)) +
                    "\r\nContent-Type: application/json\r\n\r\n";
                std::string first = head + reply.body.substr(0, reply.body.size() / 2);
                co_await asio::async_write(stream, asio::buffer(first), use_tuple);
                if (reply.mode == Reply::Mode::BreakOff)
                    co_return;
                timer.expires_after(reply.stall);
                co_await timer.async_wait(use_tuple);
                std::string rest = reply.body.substr(reply.body.size() / 2);
                co_await asio::async_write(stream, asio::buffer(rest), use_tuple);
                continue;
            }
            if (reply.mode == Reply::Mode::Chunked) {
                std::string out =
                    "HTTP/1.1 " + std::to_string(reply.status) +
                    " OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n";
                // A 100,000-byte body becomes chunks of 65,536 and 34,464 bytes, with the size
                // lines "10000" and "86a0" in hexadecimal. An empty body skips the loop and leaves
                // just the terminating chunk.
                for (std::size_t at = 0; at < reply.body.size(); at += 65'536) {
                    const auto piece = reply.body.substr(at, 65'536);
                    char size[20];
                    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                    out += size + piece + "\r\n";
                }
                out += "0\r\n\r\n";
                co_await asio::async_write(stream, asio::buffer(out), use_tuple);
                continue;
            }
            bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status), 11};
            res.set(bhttp::field::content_type, "application/json");
            // set() replaces, so a handler's header can override the content type, and of a
            // repeated name the last value stays.
            for (auto &[k, v] : reply.headers)
                res.set(k, v);
            res.body() = reply.body;
            res.keep_alive(req.keep_alive());
            // Has to follow the body assignment, as it derives Content-Length from the body.
            res.prepare_payload();
            auto [wec, wn] = co_await bhttp::async_write(stream, res, use_tuple);
            if (wec || !req.keep_alive() || reply.mode == Reply::Mode::Close)
                co_return;
        }
    }

    asio::awaitable<void> session(tcp::socket socket) {
        // Counted before the handshake, so a client that rejects the certificate still counts as a
        // connection.
        ++owner.connections_;
        boost::system::error_code ignored;
        if (owner.kind_ == Kind::Http) {
            co_await serve(socket);
            socket.close(ignored);
            ++owner.closed_;
            co_return;
        }
        asio::ssl::stream<tcp::socket> stream(std::move(socket), ssl);
        auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
        if (!ec)
            co_await serve(stream);
        // Closes the TCP socket directly, with no TLS shutdown, so the client sees the stream end
        // without a close_notify. The closed count rises only after the close.
        stream.next_layer().close(ignored);
        ++owner.closed_;
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
            if (ec)
                co_return;
            asio::co_spawn(io, session(std::move(socket)), asio::detached);
        }
    }

    TestServer &owner;
    // Declared ahead of the acceptor, which is constructed from it.
    asio::io_context io;
    asio::ssl::context ssl;
    tcp::acceptor acceptor;
    std::thread thread;
};

// The Impl is made in the body because it reads kind_ through its owner. The accept loop is queued
// before the thread starts; with no work waiting, run() would return at once.
TestServer::TestServer(Handler handler, Kind kind) : kind_(kind), handler_(std::move(handler)) {
    impl_ = std::make_unique<Impl>(*this);
    port_ = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

// stop() abandons open connections and pending waits rather than finishing them. The join must
// come before the members go, since the coroutines use them.
TestServer::~TestServer() {
    impl_->io.stop();
    impl_->thread.join();
}

std::string TestServer::url(const std::string &path) const {
    return std::string(kind_ == Kind::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) +
           path;
}

std::vector<Seen> TestServer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Compares the whole target, query included: "/a" does not count a request for "/a?x=1".
std::size_t TestServer::count(const std::string &target) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto &s : seen_)
        n += s.target == target;
    return n;
}

} // namespace wemb_http::testing
