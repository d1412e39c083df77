/*
 * Sends HTTP and HTTPS requests as coroutines and keeps idle connections for reuse. An exchange
 * turns the URL into a target and an optional proxy, takes a kept connection with the same key or
 * opens a new one, and then writes the request and reads the header and body under one deadline. A
 * connection returns to the pool only after a complete response. ClientHttp is a handle to a
 * shared client, and MadeOnFirstUse puts off creating one until the first send. Probes use a
 * client of their own without a pool and only report whether the answer had a 2xx status.
 */
#include "http/client_detail.hpp"

#include "base/text.hpp"

#include <boost/url/parse.hpp>

namespace wemb_http {

namespace {

// The comparison is case-sensitive, so parse_proxy lowers the scheme before calling it.
bool is_socks(std::string_view scheme) {
    return scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h";
}
} // namespace

// The base version keeps the URL as it is. It is a coroutine, so a replacement may wait for
// something before it answers.
asio::awaitable<std::string> RouteHooks::moved(std::string url) {
    co_return url;
}

// Gives nothing for a URL that can't be requested: one that is relative, has a fragment, names no
// host, carries user info, uses a scheme other than http or https, or has port 0.
std::optional<Target> detail::target_of(std::string_view text) {
    auto parsed = boost::urls::parse_absolute_uri(text);
    if (!parsed || !parsed->has_authority() || parsed->host().empty() || parsed->has_userinfo())
        return std::nullopt;
    Target t;
    auto scheme = parsed->scheme_id();
    if (scheme == boost::urls::scheme::https)
        t.secure = true;
    else if (scheme != boost::urls::scheme::http)
        return std::nullopt;
    // host() would keep the square brackets of an IPv6 address, while host_address() gives the
    // bare address.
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
    // The Host header keeps the encoded form, with the brackets and any port written in the URL.
    // For "host:" the next step drops the lone colon.
    t.host_header = parsed->encoded_host_and_port();
    if (parsed->has_port() && parsed->port().empty())
        t.host_header = parsed->encoded_host();
    // The path stays percent-encoded, as it goes straight into the request line, which needs at
    // least a slash.
    t.path = parsed->encoded_path();
    if (t.path.empty())
        t.path = "/";
    // True for a bare "?" as well, so "/a?" keeps its question mark.
    if (parsed->has_query()) {
        t.path += '?';
        t.path += parsed->encoded_query();
    }
    return t;
}

std::optional<Proxy> parse_proxy(std::string_view address) {
    std::string text(address);
    // A proxy is often given as "proxy:3128". Without a scheme in front, "proxy" itself would be
    // read as the scheme.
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
    // Catches a written 0 and also a number that doesn't fit a port, such as 70000, which reads as
    // 0.
    if (p.port == 0)
        return std::nullopt;
    return p;
}

Builder proxied(Builder builder, std::function<std::optional<std::string>(std::string_view url)> for_url) {
    // Checked before wrapping: the lambda below is never empty, so an empty function inside it
    // would throw only when the first request asks for a proxy.
    if (!for_url) {
        builder.proxy = nullptr;
        return builder;
    }
    // An empty result from for_url means a direct connection; any text means a proxy, readable or
    // not.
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
bhttp::request<bhttp::string_body> detail::request_for(const HttpRequest &request, const Target &t,
                                                       ContentType type, bool no_store, bool keep_alive) {
    // 11 is Beast's way of writing HTTP/1.1.
    bhttp::request<bhttp::string_body> req(verb_of(request.method), t.path, 11);
    req.set(bhttp::field::host, t.host_header);
    if (request.bearer)
        req.set(bhttp::field::authorization, "Bearer " + *request.bearer);
    // Always sends the header even without a body, WithBody only along with one, and Never falls
    // through both tests.
    if (type == ContentType::Always || (type == ContentType::WithBody && request.body))
        req.set(bhttp::field::content_type, request.content_type);
    if (no_store)
        req.set(bhttp::field::cache_control, "no-store");
    if (request.body)
        req.body() = *request.body;
    req.keep_alive(keep_alive);
    // Must come after the body is set, because it works out the Content-Length from it.
    req.prepare_payload();
    return req;
}

std::string detail::pool_key(const Target &t, const std::optional<Proxy> &proxy) {
    std::string key = (t.secure ? "https://" : "http://") + t.host + ":" + std::to_string(t.port);
    if (proxy)
        key += " via " + proxy->scheme + "://" + proxy->host + ":" + std::to_string(proxy->port);
    return key;
}

// The url argument alone decides where the request goes; request.url is not read here. Failures up
// to the response header are reported as Stage::Exchange, later ones as Stage::Body.
asio::awaitable<std::expected<HttpResponse, Failure>> Client::exchange(const HttpRequest &request,
                                                                       std::string url, const Options &o) {
    auto start = Clock::now();
    auto limit = o.limit ? o.limit : b_.total_timeout;
    // Set once before connecting, so a second attempt gets only the time that is left. A limit in
    // the options goes before the client's own.
    auto deadline = limit ? start + *limit : Clock::time_point::max();

    auto aimed = aim(url);
    if (!aimed)
        co_return std::unexpected(Failure{Stage::Exchange, false, std::string(not_http)});
    const auto &[target, proxy] = *aimed;

    auto req = request_for(request, target, o.content_type, o.no_store, b_.keep_idle);
    const std::string key = pool_key(target, proxy);

    // Runs at most twice: only the first attempt may take a kept connection, and only a failure on
    // a kept connection leads to another round.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<Connection> conn;
        if (b_.keep_idle && attempt == 0)
            conn = take_idle(key);
        bool reused = conn != nullptr;
        if (!conn) {
            auto c = co_await connect(target, proxy, deadline);
            if (!c)
                co_return std::unexpected(std::move(c.error()));
            conn = std::move(*c);
        }
        // A deadline of max() would overflow inside the timer; a day stands for "none".
        auto io_deadline = limit ? deadline : Clock::now() + std::chrono::hours(24);
        // One point in time covers the write and both reads, so a slow server can't gain time with
        // each step.
        conn->tcp().expires_at(io_deadline);

        // A parser holds the state of a single response, so each attempt needs a new one. Bodies
        // over 64 MiB end in an error.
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
        // Not repeated even on a kept connection, as the server has already begun to answer.
        if (ec)
            co_return std::unexpected(Failure{Stage::Body, counts_as_timeout(ec), ec.message()});

        auto res = parser.release();
        // Moves out only the body; the header fields stay in res for the keep_alive() test that
        // follows.
        HttpResponse out{static_cast<std::uint16_t>(res.result_int()), std::move(res.body())};
        if (b_.keep_idle && res.keep_alive()) {
            // The deadline of this request must not stay on a connection that waits for the next
            // one. A connection that isn't kept closes when conn goes out of scope.
            conn->tcp().expires_never();
            put_idle(key, std::move(conn));
        }
        co_return out;
    }
}
std::expected<ClientHttp, std::string> ClientHttp::create(Builder builder) {
    if (!builder.tls)
        return std::unexpected(std::string("no TLS configuration"));
    return ClientHttp(std::make_shared<Client>(std::move(builder)));
}

// Passes on the error of a failed TLS setup. A null context inside a successful result is caught
// by the other create.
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
std::size_t ClientHttp::idle_connections() const {
    return client_->idle();
}

namespace {

// Delays the work and the possible failure of make until something is really sent.
class MadeOnFirstUse : public Http {
public:
    explicit MadeOnFirstUse(std::function<std::expected<ClientHttp, std::string>()> make)
        : make_(std::move(make)) {}

    asio::awaitable<std::expected<HttpResponse, SendFailed>> send(HttpRequest request) override {
        // Callers that arrive together wait here until the first has finished, so make_ runs once
        // and a failure is logged once. Clearing make_ frees what it captured. After a failure
        // client_ stays empty, and each later send fails at once without another try.
        std::call_once(once_, [this] {
            auto made = make_();
            make_ = nullptr;
            if (made)
                client_.emplace(std::move(*made));
            else
                wemb_base::logger("wemb_http::client")->error("no HTTPS client: {}", made.error());
        });
        if (!client_)
            co_return std::unexpected(SendFailed{});
        co_return co_await client_->send(std::move(request));
    }

private:
    std::function<std::expected<ClientHttp, std::string>()> make_;
    std::once_flag once_;
    std::optional<ClientHttp> client_;
};

} // namespace

std::shared_ptr<Http> made_on_first_use(std::function<std::expected<ClientHttp, std::string>()> make) {
    return std::make_shared<MadeOnFirstUse>(std::move(make));
}

namespace {
// The frame owns the client, so a probe outlives the prober that started it.
asio::awaitable<bool> probe_once(std::shared_ptr<Client> client, std::string url, Clock::duration limit) {
    Client::Options o;
    o.content_type = ContentType::Never;
    o.no_store = true;
    // Goes before the client's total timeout, which probe leaves unset.
    o.limit = limit;
    HttpRequest request{url, std::nullopt, std::nullopt, Method::Get};
    auto r = co_await client->exchange(request, url, o);
    // A failed exchange counts as false, and so does a redirect: 204 passes, 301 does not.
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
    // Each probe opens a new connection, so its answer tells of the route as it is now and not of
    // a connection made earlier.
    b.keep_idle = false;
    auto client = std::make_shared<Client>(proxied(std::move(b), std::move(proxy_for)));
    // The lambda holds the client and hands a copy of the pointer to each probe, so probes started
    // from one prober share it.
    return Prober([client](std::string url, Clock::duration limit) {
        return probe_once(client, std::move(url), limit);
    });
}

} // namespace wemb_http
