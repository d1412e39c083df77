// What the units of the HTTP client share: the kept connection, the steps of an exchange over it and
// the client's state behind ClientHttp and the prober. Only the client's own units include this.
#pragma once

#include "base/log.hpp"
#include "base/text.hpp"
#include "http/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <spdlog/spdlog.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace wemb_http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace detail {

inline spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb_http");
    return logger;
}

inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Where a parsed URL points.
struct Target {
    bool secure = false;
    std::string host; // without IPv6 brackets
    std::uint16_t port = 0;
    std::string host_header;
    std::string path; // origin form: path and query
};

std::optional<Target> target_of(std::string_view text);

// How a request failed before its whole reply was read.
enum class Stage {
    Connect,  // resolving, connecting, proxy, TLS handshake
    Exchange, // writing the request or reading the header
    Body,     // reading the body after the header
};

struct Failure {
    Stage stage;
    bool timed_out = false;
    std::string text;
};
inline bool counts_as_timeout(const error_code &ec) {
    return ec == beast::error::timeout;
}

// The type header of a request built from an HttpRequest: the account service wants it on every
// request, a bodiless GET elsewhere carries none, and the prober sends only what it must.
enum class ContentType { Always, WithBody, Never };

inline bhttp::verb verb_of(Method m) {
    switch (m) {
    case Method::Post:
        return bhttp::verb::post;
    case Method::Put:
        return bhttp::verb::put;
    case Method::Delete:
        return bhttp::verb::delete_;
    case Method::Get:
        break;
    }
    return bhttp::verb::get;
}

// The request for `request` to `t`: Host, the bearer's Authorization, the type as `type` says,
// "Cache-Control: no-store" when asked, and the body with its length.
bhttp::request<bhttp::string_body> request_for(const HttpRequest &request, const Target &t, ContentType type,
                                               bool no_store, bool keep_alive);

// Kept connections are shared by requests with the same key: scheme, host, port and proxy.
std::string pool_key(const Target &t, const std::optional<Proxy> &proxy);

inline bool header_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), wemb_base::is_token_char);
}
inline bool header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
}

// Pieces of a streamed body are read and written in this size.
inline constexpr std::size_t stream_piece = 64 * 1024;

} // namespace detail

using namespace detail;

// One kept connection.
struct Connection {
    Connection(const asio::any_io_executor &ex, asio::ssl::context &tls, bool secure)
        : secure(secure), stream(ex, tls) {}
    bool secure;
    beast::ssl_stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;

    beast::tcp_stream &tcp() { return beast::get_lowest_layer(stream); }

    // An idle connection with anything to read has been closed by the server (or carries bytes nobody
    // asked for): it is not used again.
    bool peer_done() {
        if (buffer.size() > 0)
            return true;
        pollfd p{tcp().socket().native_handle(), POLLIN, 0};
        return ::poll(&p, 1, 0) != 0;
    }
};
namespace detail {

// GET and PUT mean the same when sent twice; POST does not.
inline bool repeatable(Method m) {
    return m != Method::Post;
}

// Which step of an exchange to run on a connection: the body whole, or what of it has arrived.
enum class Step { Write, Header, Body, Some };

template <class Stream, class Parser>
asio::awaitable<error_code> step_on(Stream &s, Step step, beast::flat_buffer &buf,
                                    bhttp::request<bhttp::string_body> &req, Parser &p,
                                    std::size_t *written) {
    error_code ec;
    std::size_t n = 0;
    switch (step) {
    case Step::Write:
        std::tie(ec, n) = co_await bhttp::async_write(s, req, use_tuple);
        break;
    case Step::Header:
        std::tie(ec, n) = co_await bhttp::async_read_header(s, buf, p, use_tuple);
        break;
    case Step::Body:
        std::tie(ec, n) = co_await bhttp::async_read(s, buf, p, use_tuple);
        break;
    case Step::Some:
        std::tie(ec, n) = co_await bhttp::async_read_some(s, buf, p, use_tuple);
        break;
    }
    if (step == Step::Write && written)
        *written = n;
    co_return ec;
}

// Runs a step over TLS or plain TCP. The choice is an if statement on purpose: GCC 12 mis-compiles
// co_await inside the conditional operator and starts the operation on the wrong layer, which over
// TLS leaves a plain TCP read waiting for a peer close the TLS layer has already consumed.
template <class Parser>
asio::awaitable<error_code> step(Connection &conn, Step which, bhttp::request<bhttp::string_body> &req,
                                 Parser &p, std::size_t *written = nullptr) {
    if (conn.secure)
        co_return co_await step_on(conn.stream, which, conn.buffer, req, p, written);
    co_return co_await step_on(conn.tcp(), which, conn.buffer, req, p, written);
}
} // namespace detail

// The shared state behind ClientHttp and the prober.
class Client {
public:
    explicit Client(Builder b) : b_(std::move(b)) {}

    struct Options {
        ContentType content_type = ContentType::Always;
        bool no_store = false;
        std::optional<Clock::duration> limit; // replaces the total time-out
    };

    asio::awaitable<std::expected<HttpResponse, Failure>> exchange(const HttpRequest &request,
                                                                   std::string url, const Options &o);

    asio::awaitable<std::expected<std::uint16_t, Failure>> stream_exchange(const StreamRequest &request,
                                                                           std::string url, ReplySink &sink);

    asio::awaitable<std::expected<std::uint16_t, StreamFailed>> streamed(StreamRequest request,
                                                                         ReplySink sink) {
        for (const auto &[name, value] : request.headers) {
            if (!header_name(name) || !header_value(value)) {
                log().info("no answer: error=\"a header cannot be sent\"");
                co_return std::unexpected(StreamFailed{"the header " + name + " cannot be sent"});
            }
        }
        std::string url = request.url;
        if (b_.route)
            url = co_await b_.route->moved(url);
        auto r = co_await stream_exchange(request, std::move(url), sink);
        if (r)
            co_return *r;
        const Failure &f = r.error();
        if (b_.route && (f.stage == Stage::Connect || f.timed_out))
            b_.route->report(request.url);
        log().info("no whole answer: error=\"{}\"", f.text);
        co_return std::unexpected(StreamFailed{f.text});
    }

    asio::awaitable<std::expected<HttpResponse, SendFailed>> send(HttpRequest request) {
        if (request.bearer) {
            for (unsigned char c : *request.bearer) {
                if ((c < 0x20 && c != '\t') || c == 0x7f) {
                    log().info("no answer: error=\"the access token cannot be sent as a header\"");
                    co_return std::unexpected(SendFailed{});
                }
            }
        }
        std::string url = request.url;
        if (b_.route)
            url = co_await b_.route->moved(url);
        auto r = co_await exchange(request, std::move(url), Options{});
        if (r)
            co_return std::move(*r);
        const Failure &f = r.error();
        if (f.stage == Stage::Body) {
            log().info("the answer broke off: error=\"{}\"", f.text);
        } else {
            if (b_.route && (f.stage == Stage::Connect || f.timed_out))
                b_.route->report(request.url);
            log().info("no answer: error=\"{}\"", f.text);
        }
        co_return std::unexpected(SendFailed{});
    }

    asio::awaitable<std::expected<std::uint16_t, std::string>> stream(const HttpRequest &request,
                                                                      const BodySink &sink);

    std::size_t idle() const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (auto &[k, v] : idle_)
            n += v.size();
        return n;
    }

    const Builder &builder() const { return b_; }

private:
    // Where a URL leads: its server and the proxy on the way there; none for a URL that is not http(s).
    struct Aim {
        Target target;
        std::optional<Proxy> proxy;
    };
    std::optional<Aim> aim(std::string_view url) const {
        auto t = target_of(url);
        if (!t)
            return std::nullopt;
        Aim out{std::move(*t), std::nullopt};
        if (b_.proxy)
            out.proxy = b_.proxy(url);
        return out;
    }
    static constexpr std::string_view not_http = "not an http or https URL";

    std::unique_ptr<Connection> take_idle(const std::string &key) {
        std::lock_guard lock(mutex_);
        auto it = idle_.find(key);
        if (it == idle_.end())
            return nullptr;
        while (!it->second.empty()) {
            auto c = std::move(it->second.back());
            it->second.pop_back();
            if (!c->peer_done())
                return c;
        }
        return nullptr;
    }

    void put_idle(const std::string &key, std::unique_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        auto &list = idle_[key];
        if (list.size() < 8)
            list.push_back(std::move(c));
    }

    asio::awaitable<std::expected<std::unique_ptr<Connection>, Failure>>
    connect(const Target &t, const std::optional<Proxy> &proxy, Clock::time_point deadline);

    Builder b_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::unique_ptr<Connection>>> idle_;
};

} // namespace wemb_http
