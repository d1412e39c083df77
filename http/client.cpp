#include "http/client.hpp"
#include "base/log.hpp"

#include "http/tls.hpp"

#include "base/text.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <spdlog/spdlog.h>

#include <poll.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace wemb_http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

spdlog::logger &log() {
    static const auto logger = wemb_base::logger("wemb_http");
    return *logger;
}

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

bool is_socks(std::string_view scheme) {
    return scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h";
}

// Where a parsed URL points.
struct Target {
    bool secure = false;
    std::string host; // without IPv6 brackets
    std::uint16_t port = 0;
    std::string host_header;
    std::string path; // origin form: path and query
};

std::optional<Target> target_of(std::string_view text) {
    auto parsed = boost::urls::parse_absolute_uri(text);
    if (!parsed || !parsed->has_authority() || parsed->host().empty() || parsed->has_userinfo())
        return std::nullopt;
    Target t;
    auto scheme = parsed->scheme_id();
    if (scheme == boost::urls::scheme::https)
        t.secure = true;
    else if (scheme != boost::urls::scheme::http)
        return std::nullopt;
    auto kind = parsed->host_type();
    if (kind == boost::urls::host_type::ipv6)
        t.host = parsed->host_address();
    else
        t.host = parsed->host(); // decoded name or IPv4 text
    std::uint16_t def = t.secure ? 443 : 80;
    if (parsed->has_port()) {
        if (parsed->port().empty())
            t.port = def;
        else if (parsed->port_number() == 0)
            return std::nullopt;
        else
            t.port = parsed->port_number();
    } else {
        t.port = def;
    }
    t.host_header = parsed->encoded_host_and_port();
    if (parsed->has_port() && parsed->port().empty())
        t.host_header = parsed->encoded_host();
    t.path = parsed->encoded_path();
    if (t.path.empty())
        t.path = "/";
    if (parsed->has_query()) {
        t.path += '?';
        t.path += parsed->encoded_query();
    }
    return t;
}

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

bool counts_as_timeout(const error_code &ec) {
    return ec == beast::error::timeout;
}

// A token of RFC 9110: the characters a header name may hold.
bool header_name(std::string_view name) {
    static constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               marks.find(c) != std::string_view::npos;
    });
}

bool header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
}

// Pieces of a streamed body are read and written in this size.
constexpr std::size_t stream_piece = 64 * 1024;

} // namespace

std::optional<Proxy> parse_proxy(std::string_view address) {
    std::string text(address);
    if (text.find("://") == std::string::npos)
        text = "http://" + text;
    auto parsed = boost::urls::parse_absolute_uri(text);
    if (!parsed || parsed->host().empty())
        return std::nullopt;
    Proxy p;
    p.scheme = wemb_base::ascii_lower(parsed->scheme());
    p.host = parsed->host_type() == boost::urls::host_type::ipv6 ? std::string(parsed->host_address())
                                                                 : std::string(parsed->host());
    if (parsed->has_port() && !parsed->port().empty())
        p.port = parsed->port_number();
    else if (is_socks(p.scheme))
        p.port = 1080;
    else if (p.scheme == "https")
        p.port = 443;
    else
        p.port = 80;
    if (p.port == 0)
        return std::nullopt;
    return p;
}

Builder proxied(Builder builder, std::function<std::optional<std::string>(std::string_view url)> for_url) {
    if (!for_url) {
        builder.proxy = nullptr;
        return builder;
    }
    builder.proxy = [for_url = std::move(for_url)](std::string_view url) -> std::optional<Proxy> {
        auto address = for_url(url);
        if (!address)
            return std::nullopt;
        auto p = parse_proxy(*address);
        if (!p)
            // An unreadable proxy must not silently become a direct connection.
            return Proxy{"invalid", *address, 0};
        return p;
    };
    return builder;
}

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

namespace {

// GET and PUT mean the same when sent twice; POST does not.
bool repeatable(Method m) {
    return m != Method::Post;
}

// Which step of an exchange to run on a connection.
enum class Step { Write, Header, Body };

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

} // namespace

// The shared state behind ClientHttp and the prober.
class Client {
public:
    explicit Client(Builder b) : b_(std::move(b)) {}

    struct Options {
        bool content_type = true;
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

asio::awaitable<std::expected<std::unique_ptr<Connection>, Failure>>
Client::connect(const Target &t, const std::optional<Proxy> &proxy, Clock::time_point deadline) {
    auto fail = [](std::string text, bool timed_out = false) {
        return std::unexpected(Failure{Stage::Connect, timed_out, std::move(text)});
    };
    auto ex = co_await asio::this_coro::executor;
    auto conn = std::make_unique<Connection>(ex, *b_.tls, t.secure);
    auto connect_deadline = std::min(deadline, Clock::now() + b_.connect_timeout);

    if (proxy && proxy->scheme != "http")
        co_return fail("proxies of the scheme \"" + proxy->scheme + "\" are not supported");
    const std::string &host = proxy ? proxy->host : t.host;
    std::uint16_t port = proxy ? proxy->port : t.port;

    auto resolver = std::make_shared<tcp::resolver>(ex);
    asio::steady_timer timer(ex, connect_deadline);
    timer.async_wait([resolver](error_code ec) {
        if (!ec)
            resolver->cancel();
    });
    auto [rec, endpoints] = co_await resolver->async_resolve(host, std::to_string(port), use_tuple);
    timer.cancel();
    if (rec)
        co_return fail("cannot resolve " + host + ": " + rec.message(),
                       rec == asio::error::operation_aborted);

    conn->tcp().expires_at(connect_deadline);
    auto [cec, ep] = co_await conn->tcp().async_connect(endpoints, use_tuple);
    (void)ep;
    if (cec)
        co_return fail("cannot connect: " + cec.message(), counts_as_timeout(cec));

    if (proxy) {
        std::string authority = (t.host.find(':') != std::string::npos ? "[" + t.host + "]" : t.host) + ":" +
                                std::to_string(t.port);
        bhttp::request<bhttp::empty_body> req(bhttp::verb::connect, authority, 11);
        req.set(bhttp::field::host, authority);
        auto [wec, wn] = co_await bhttp::async_write(conn->tcp(), req, use_tuple);
        (void)wn;
        if (wec)
            co_return fail("the proxy failed: " + wec.message(), counts_as_timeout(wec));
        bhttp::response_parser<bhttp::empty_body> p;
        p.skip(true);
        auto [pec, pn] = co_await bhttp::async_read_header(conn->tcp(), conn->buffer, p, use_tuple);
        (void)pn;
        if (pec)
            co_return fail("the proxy failed: " + pec.message(), counts_as_timeout(pec));
        if (p.get().result_int() / 100 != 2)
            co_return fail("the proxy refused the tunnel with status " +
                           std::to_string(p.get().result_int()));
        conn->buffer.clear();
    }

    if (t.secure) {
        if (auto named = tls::expect_peer(conn->stream.native_handle(), t.host); !named)
            co_return fail(std::move(named.error()));
        auto [hec] = co_await conn->stream.async_handshake(asio::ssl::stream_base::client, use_tuple);
        if (hec) {
            if (auto refused = tls::refused_certificate(conn->stream.native_handle(), t.host))
                co_return fail(std::move(*refused));
            co_return fail("the TLS handshake failed: " + hec.message(), counts_as_timeout(hec));
        }
    }
    co_return std::move(conn);
}

asio::awaitable<std::expected<HttpResponse, Failure>> Client::exchange(const HttpRequest &request,
                                                                       std::string url, const Options &o) {
    auto start = Clock::now();
    auto limit = o.limit ? o.limit : b_.total_timeout;
    auto deadline = limit ? start + *limit : Clock::time_point::max();

    auto t = target_of(url);
    if (!t)
        co_return std::unexpected(Failure{Stage::Exchange, false, "not an http or https URL"});
    std::optional<Proxy> proxy;
    if (b_.proxy)
        proxy = b_.proxy(url);

    const auto verb = request.method == Method::Post  ? bhttp::verb::post
                      : request.method == Method::Put ? bhttp::verb::put
                                                      : bhttp::verb::get;
    bhttp::request<bhttp::string_body> req(verb, t->path, 11);
    req.set(bhttp::field::host, t->host_header);
    if (o.content_type)
        req.set(bhttp::field::content_type, request.content_type);
    if (o.no_store)
        req.set(bhttp::field::cache_control, "no-store");
    if (request.bearer)
        req.set(bhttp::field::authorization, "Bearer " + *request.bearer);
    if (request.body)
        req.body() = *request.body;
    req.keep_alive(b_.keep_idle);
    req.prepare_payload();

    std::string key = (t->secure ? "https://" : "http://") + t->host + ":" + std::to_string(t->port);
    if (proxy)
        key += " via " + proxy->scheme + "://" + proxy->host + ":" + std::to_string(proxy->port);

    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<Connection> conn;
        if (b_.keep_idle && attempt == 0)
            conn = take_idle(key);
        bool reused = conn != nullptr;
        if (!conn) {
            auto c = co_await connect(*t, proxy, deadline);
            if (!c)
                co_return std::unexpected(std::move(c.error()));
            conn = std::move(*c);
        }
        // A deadline of max() would overflow inside the timer; a day stands for "none".
        auto io_deadline = limit ? deadline : Clock::now() + std::chrono::hours(24);
        conn->tcp().expires_at(io_deadline);

        bhttp::response_parser<bhttp::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        std::size_t written = 0;
        error_code ec = co_await step(*conn, Step::Write, req, parser, &written);
        if (!ec)
            ec = co_await step(*conn, Step::Header, req, parser);
        if (ec) {
            // A kept connection the server has closed meanwhile: once more on a new one, when no byte
            // of the request went out or the request may be repeated. A POST the server may have
            // taken (a token refresh, say) is never sent twice.
            if (reused && !counts_as_timeout(ec) && (written == 0 || repeatable(request.method)))
                continue;
            co_return std::unexpected(Failure{Stage::Exchange, counts_as_timeout(ec), ec.message()});
        }
        ec = co_await step(*conn, Step::Body, req, parser);
        if (ec)
            co_return std::unexpected(Failure{Stage::Body, counts_as_timeout(ec), ec.message()});

        auto res = parser.release();
        HttpResponse out{static_cast<std::uint16_t>(res.result_int()), std::move(res.body())};
        if (b_.keep_idle && res.keep_alive()) {
            conn->tcp().expires_never();
            put_idle(key, std::move(conn));
        }
        co_return out;
    }
}

asio::awaitable<std::expected<std::uint16_t, std::string>> Client::stream(const HttpRequest &request,
                                                                          const BodySink &sink) {
    auto deadline = b_.total_timeout ? Clock::now() + *b_.total_timeout : Clock::time_point::max();
    auto t = target_of(request.url);
    if (!t)
        co_return std::unexpected(std::string("not an http or https URL"));
    std::optional<Proxy> proxy;
    if (b_.proxy)
        proxy = b_.proxy(request.url);

    const auto verb = request.method == Method::Post  ? bhttp::verb::post
                      : request.method == Method::Put ? bhttp::verb::put
                                                      : bhttp::verb::get;
    bhttp::request<bhttp::string_body> req(verb, t->path, 11);
    req.set(bhttp::field::host, t->host_header);
    if (request.bearer)
        req.set(bhttp::field::authorization, "Bearer " + *request.bearer);
    if (request.body) {
        req.set(bhttp::field::content_type, request.content_type);
        req.body() = *request.body;
    }
    req.keep_alive(false);
    req.prepare_payload();

    auto c = co_await connect(*t, proxy, deadline);
    if (!c)
        co_return std::unexpected(std::move(c.error().text));
    Connection &conn = **c;
    // Each step gets the read time-out afresh, within the whole request's limit when there is one.
    auto arm = [&] {
        auto at = b_.total_timeout ? deadline : Clock::now() + std::chrono::hours(24);
        if (b_.read_timeout)
            at = std::min(at, Clock::now() + *b_.read_timeout);
        conn.tcp().expires_at(at);
    };

    bhttp::response_parser<bhttp::buffer_body> parser;
    parser.body_limit(boost::none); // the sink decides how much is enough
    arm();
    error_code ec = co_await step(conn, Step::Write, req, parser);
    if (!ec) {
        arm();
        ec = co_await step(conn, Step::Header, req, parser);
    }
    if (ec)
        co_return std::unexpected(ec.message());
    auto status = static_cast<std::uint16_t>(parser.get().result_int());
    if (status / 100 != 2)
        co_return status;

    std::vector<char> piece(64 * 1024);
    while (!parser.is_done()) {
        parser.get().body().data = piece.data();
        parser.get().body().size = piece.size();
        arm();
        ec = co_await step(conn, Step::Body, req, parser);
        if (ec == bhttp::error::need_buffer)
            ec = {};
        if (ec)
            co_return std::unexpected(ec.message());
        std::size_t got = piece.size() - parser.get().body().size;
        if (got == 0)
            continue;
        if (auto taken = sink(std::string_view(piece.data(), got)); !taken)
            co_return std::unexpected(std::move(taken.error()));
    }
    co_return status;
}

namespace {

// What a streamed exchange did to the connection: whether it may be kept.
struct Streamed {
    error_code ec;
    Stage stage = Stage::Exchange;
    std::optional<std::string> refused; // the sink's or the source's own text
    std::uint16_t status = 0;
    bool keep = false;
    bool body_started = false;
    std::uint64_t sent = 0; // bytes of the request written
};

template <class Stream>
asio::awaitable<Streamed> stream_on(Stream &s, beast::flat_buffer &buf,
                                    bhttp::request<bhttp::buffer_body> &req,
                                    const std::optional<BodySource> &body, ReplySink &sink,
                                    beast::tcp_stream &tcp, Clock::duration step_limit) {
    Streamed out;
    std::vector<std::uint8_t> piece(stream_piece);
    bhttp::request_serializer<bhttp::buffer_body> sr(req);
    tcp.expires_after(step_limit);
    auto [hec, hn] = co_await bhttp::async_write_header(s, sr, use_tuple);
    out.sent += hn;
    if (hec) {
        out.ec = hec;
        co_return out;
    }
    std::uint64_t offset = 0;
    const std::uint64_t length = body ? body->length : 0;
    do {
        std::size_t n = 0;
        if (offset < length) {
            out.body_started = true;
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - offset));
            auto got = co_await body->read(offset, std::span(piece).first(want));
            if (!got) {
                out.refused = std::move(got.error());
                co_return out;
            }
            if (*got == 0 || *got > want) {
                out.refused = "the body ended early";
                co_return out;
            }
            n = *got;
        }
        offset += n;
        req.body().data = n == 0 ? nullptr : piece.data();
        req.body().size = n;
        req.body().more = offset < length;
        tcp.expires_after(step_limit);
        auto [wec, wn] = co_await bhttp::async_write(s, sr, use_tuple);
        out.sent += wn;
        if (wec == bhttp::error::need_buffer)
            wec = {};
        if (wec) {
            out.ec = wec;
            co_return out;
        }
    } while (offset < length);

    bhttp::response_parser<bhttp::buffer_body> p;
    p.body_limit(boost::none);
    tcp.expires_after(step_limit);
    auto [rec, rn] = co_await bhttp::async_read_header(s, buf, p, use_tuple);
    (void)rn;
    if (rec) {
        out.ec = rec;
        co_return out;
    }
    out.status = static_cast<std::uint16_t>(p.get().result_int());
    std::optional<std::uint64_t> declared;
    if (auto cl = p.content_length())
        declared = *cl;
    if (auto taken = sink.head(out.status, declared); !taken) {
        out.refused = std::move(taken.error());
        co_return out;
    }
    out.stage = Stage::Body;
    while (!p.is_done()) {
        p.get().body().data = piece.data();
        p.get().body().size = piece.size();
        tcp.expires_after(step_limit);
        auto [bec, bn] = co_await bhttp::async_read(s, buf, p, use_tuple);
        (void)bn;
        if (bec == bhttp::error::need_buffer)
            bec = {};
        if (bec) {
            out.ec = bec;
            co_return out;
        }
        const std::size_t got = piece.size() - p.get().body().size;
        if (got > 0) {
            if (auto taken = sink.chunk(std::span<const std::uint8_t>(piece.data(), got)); !taken) {
                out.refused = std::move(taken.error());
                co_return out;
            }
        }
    }
    out.keep = p.get().keep_alive();
    co_return out;
}

} // namespace

asio::awaitable<std::expected<std::uint16_t, Failure>>
Client::stream_exchange(const StreamRequest &request, std::string url, ReplySink &sink) {
    auto t = target_of(url);
    if (!t)
        co_return std::unexpected(Failure{Stage::Exchange, false, "not an http or https URL"});
    std::optional<Proxy> proxy;
    if (b_.proxy)
        proxy = b_.proxy(url);
    // Each step has the whole limit; a day stands for "none".
    const Clock::duration step_limit = b_.total_timeout ? *b_.total_timeout : std::chrono::hours(24);

    const auto verb = request.method == Method::Post  ? bhttp::verb::post
                      : request.method == Method::Put ? bhttp::verb::put
                                                      : bhttp::verb::get;
    std::string key = (t->secure ? "https://" : "http://") + t->host + ":" + std::to_string(t->port);
    if (proxy)
        key += " via " + proxy->scheme + "://" + proxy->host + ":" + std::to_string(proxy->port);

    for (int attempt = 0;; ++attempt) {
        bhttp::request<bhttp::buffer_body> req(verb, t->path, 11);
        req.set(bhttp::field::host, t->host_header);
        for (const auto &[name, value] : request.headers)
            req.insert(name, value);
        if (request.body || request.method != Method::Get)
            req.content_length(request.body ? request.body->length : 0);
        req.keep_alive(b_.keep_idle);

        std::unique_ptr<Connection> conn;
        if (b_.keep_idle && attempt == 0)
            conn = take_idle(key);
        const bool reused = conn != nullptr;
        if (!conn) {
            auto c = co_await connect(*t, proxy, Clock::now() + b_.connect_timeout);
            if (!c)
                co_return std::unexpected(std::move(c.error()));
            conn = std::move(*c);
        }
        Streamed r;
        if (conn->secure)
            r = co_await stream_on(conn->stream, conn->buffer, req, request.body, sink, conn->tcp(),
                                   step_limit);
        else
            r = co_await stream_on(conn->tcp(), conn->buffer, req, request.body, sink, conn->tcp(),
                                   step_limit);
        if (r.refused)
            co_return std::unexpected(Failure{r.stage, false, std::move(*r.refused)});
        if (r.ec) {
            // A kept connection the server has closed meanwhile: once more on a new one, unless the
            // reply had begun, and only when no byte of the request went out or it may be repeated.
            if (reused && r.stage == Stage::Exchange && !counts_as_timeout(r.ec) &&
                (r.sent == 0 || repeatable(request.method)))
                continue;
            co_return std::unexpected(Failure{r.stage, counts_as_timeout(r.ec), r.ec.message()});
        }
        if (b_.keep_idle && r.keep) {
            conn->tcp().expires_never();
            put_idle(key, std::move(conn));
        }
        co_return r.status;
    }
}

asio::awaitable<std::expected<std::uint16_t, StreamFailed>> ClientHttp::exchange(StreamRequest request,
                                                                                 ReplySink sink) {
    auto client = client_;
    co_return co_await client->streamed(std::move(request), std::move(sink));
}

std::expected<ClientHttp, std::string> ClientHttp::create(Builder builder) {
    if (!builder.tls)
        return std::unexpected(std::string("no TLS configuration"));
    return ClientHttp(std::make_shared<Client>(std::move(builder)));
}

std::expected<ClientHttp, std::string>
ClientHttp::create(const std::expected<std::shared_ptr<asio::ssl::context>, std::string> &tls,
                   std::function<std::optional<std::string>(std::string_view url)> proxy_for,
                   std::shared_ptr<RouteHooks> route) {
    if (!tls)
        return std::unexpected(tls.error());
    Builder b;
    b.tls = *tls;
    b.route = std::move(route);
    return create(proxied(std::move(b), std::move(proxy_for)));
}

asio::awaitable<std::expected<HttpResponse, SendFailed>> ClientHttp::send(HttpRequest request) {
    auto client = client_; // the client outlives this call even if the handle goes
    co_return co_await client->send(std::move(request));
}

asio::awaitable<std::expected<std::uint16_t, std::string>> ClientHttp::stream(HttpRequest request,
                                                                              BodySink sink) {
    auto client = client_;
    co_return co_await client->stream(request, sink);
}

std::size_t ClientHttp::idle_connections() const {
    return client_->idle();
}

namespace {
// The frame owns the client, so a probe outlives the prober that started it.
asio::awaitable<bool> probe_once(std::shared_ptr<Client> client, std::string url, Clock::duration limit) {
    Client::Options o;
    o.content_type = false;
    o.no_store = true;
    o.limit = limit;
    HttpRequest request{url, std::nullopt, std::nullopt, Method::Get};
    auto r = co_await client->exchange(request, url, o);
    co_return r && r->status >= 200 && r->status <= 299;
}
} // namespace

std::expected<Prober, std::string>
probe(const std::expected<std::shared_ptr<asio::ssl::context>, std::string> &tls,
      std::function<std::optional<std::string>(std::string_view url)> proxy_for) {
    if (!tls)
        return std::unexpected(tls.error());
    Builder b;
    b.tls = *tls;
    b.total_timeout = std::nullopt;
    b.keep_idle = false;
    auto client = std::make_shared<Client>(proxied(std::move(b), std::move(proxy_for)));
    return Prober([client](std::string url, Clock::duration limit) {
        return probe_once(client, std::move(url), limit);
    });
}

} // namespace wemb_http
